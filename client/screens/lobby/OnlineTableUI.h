// The online game scene's table ("Scene1", screen resource "OnlineTable"): the four seated players of the
// current table, the realtime room the game runs in, the table chat (the chat button, the panel, the
// bubbles on the seats), and the way back to the menus. The game itself (the deal, the realtime seat
// exchange and the play) is built on this scene by the online game controller; this screen is what the
// scene shows of the table and its players. Main thread only.
#pragma once

#include "platform/ui/Screen.h"

namespace rv {

class OnlineTableUI : public Screen<OnlineTableUI> {
public:
    static constexpr const char* Resource = "OnlineTable";
    OnlineTableUI() { registersForBack = true; }

    void Start() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Draw();
    // The seats' chat bubbles and the table's chat, started at once: the four are seated when the scene
    // opens.
    void StartChat();
};

}  // namespace rv
