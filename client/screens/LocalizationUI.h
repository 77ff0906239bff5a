// Label behaviours that keep a label in the current language: each compares the language it last applied
// with Global::CurrentLanguage every frame, so a language switch reaches every label by the next frame.
// Main thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"

namespace rv {

class Label;

// On a plain text label: prefix + the text of `tid` + suffix.
class LocalizationUI : public Component {
public:
    std::string tid;  // may be empty: the label keeps its text and is only shown
    std::string prefix;
    std::string suffix;
    std::string currentLanguage;  // the language last applied; empty until the first frame
    Label* text = nullptr;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    // Changes the id (and its surroundings) and applies it at once.
    void SetTid(const std::string& newTid, const std::string& newPrefix = {},
                const std::string& newSuffix = {});

private:
    void Apply();
};

// On a rich text label; the text may carry "\n" as two characters for a line break.
class LocalizationUiTextMesh : public Component {
public:
    std::string tidAndroid;  // the id used on this platform
    std::string tidIos;      // the id for iOS builds (unused here)
    std::string prefix;
    std::string suffix;
    std::string currentLanguage;
    Label* text = nullptr;

    const std::string& tid() const { return tidAndroid; }
    void Awake() override;
    void Update() override;

private:
    bool Compose(std::string& out) const;
};

// Registers both as template component types ("LocalizationUI" also serves labels with "tid").
void RegisterLocalizationComponents();

}  // namespace rv
