// The table chat in a game scene: the scene's ChatPhoton with what the screens show for it (the chat panel
// with its history list, and the game screen's chat button with its cool-down). A game scene hosts it with
// Create, hands ChatPhoton its seat panels, and starts it once the table's four players are there. Main
// thread only.
#pragma once

#include "online/ChatPhoton.h"
#include "platform/GameObject.h"

namespace rv {

class Image;

// Registers the chat panel's screen class and its history row with the templates (once).
void RegisterChatScreens();

class TableChat : public Component, public ChatScreens {
public:
    // Makes the scene's ChatPhoton (with the button click of the sound controller) and the chat panel,
    // hidden, under `panelParent`. `chatButton` is the fill image of the game screen's chat button (which
    // opens and closes the panel, ChatUI::Toggle); the button cools down after each message.
    static ChatPhoton* Create(GameObject* panelParent, Image* chatButton);

    std::string PanelText() override;
    void ClearPanelText() override;
    void ClosePanel() override;
    void ChatButtonCooldown(double seconds) override;
    void AddHistoryRow(const std::string& senderName, const std::string& message) override;

private:
    ObjectRef chatButton_;
};

}  // namespace rv
