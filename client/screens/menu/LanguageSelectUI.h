// The first-start language choice (screen resource "SelectLanguage"), opened over the splash: the splash
// waits until a language is chosen. It does not take part in the back key. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class LanguageSelectUI : public Screen<LanguageSelectUI> {
public:
    static constexpr const char* Resource = "SelectLanguage";

    void Awake() override;
    void Update() override;
    void OnButtonPressed(const std::string& buttonName) override;
};

}  // namespace rv
