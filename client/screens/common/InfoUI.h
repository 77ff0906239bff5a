// The information page (screen resource "Info"): one fixed text block per language, the current
// language's shown. "Back" and the back key close it. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

// Shows the block of the current language: "English" shows the English block and hides the Swedish one,
// "Swedish" the reverse; any other language leaves both as they are.
void ShowLanguageBlock(GameObject* englishTextObj, GameObject* swedishTextObj);

class InfoUI : public Screen<InfoUI> {
public:
    static constexpr const char* Resource = "Info";
    InfoUI() { registersForBack = true; }

    GameObject* englishTextObj = nullptr;
    GameObject* swedishTextObj = nullptr;

    static InfoUI* ShowUI();
    void Awake() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }
};

}  // namespace rv
