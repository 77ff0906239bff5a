// The chat panel of the online table (screen resource "Chat"), opened from the game screen's chat button:
// free text with its send button, the quick messages, the eight emoji, and the history list of what the
// table said. Its buttons go to the scene's ChatPhoton. Main thread only.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"

namespace rv {

class ChatElement;
class Image;
class InputField;
class ScrollRect;

class ChatUI : public Screen<ChatUI> {
public:
    static constexpr const char* Resource = "Chat";
    static constexpr const char* RowResource = "ChatElement";
    // The history list keeps this many rows, the newest.
    static constexpr size_t MaxHistoryRows = 50;

    // The eight emoji pictures, emoji n at n - 1.
    std::vector<Image*> Emoji;
    rv::InputField* InputField = nullptr;

    ChatUI() { registersForBack = true; }
    // Builds the panel under `parent` (the game screen) and hides it; ShowUI() shows it.
    static ChatUI* Create(GameObject* parent);
    // The chat button of the game screen: closes an open panel, opens a closed one.
    static void Toggle();

    void Awake() override;
    void OnEnable() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

    // A row at the end of the history list, made as the row's behaviour says (ChatElement).
    ChatElement* AddHistoryRow(const std::string& senderName, const std::string& message);
    const std::deque<ChatElement*>& rows() const { return rows_; }

private:
    Task ScrollToEnd();
    GameObject* content_ = nullptr;
    ScrollRect* scroll_ = nullptr;
    GameObject* empty_ = nullptr;
    std::deque<ChatElement*> rows_;
    TaskHandle scrollTask_;
};

}  // namespace rv
