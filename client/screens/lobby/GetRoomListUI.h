// The lobby's table list (part of the "CreateOrJoinTable" resource): fetches the open tables, builds one
// entry (GameRoomDetailsUI) per table from the entry template "GameRoom", and shows the counters. At most
// one fetch runs at a time. Main thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class Label;

class GetRoomListUI : public Component {
public:
    static constexpr const char* EntryResource = "GameRoom";

    GameObject* enterPasswordObj = nullptr;
    // Where the entries go.
    GameObject* content = nullptr;
    Label* roomListStatusText = nullptr;
    Label* onlinePlayersText = nullptr;
    Label* ongoingGamesText = nullptr;
    GameObject* gameRoomObject = nullptr;

    void Awake() override;
    // Stops a running fetch and starts a new one with `search` as the search text.
    void CallGetRoomList(const std::string& search = {});
    void SetOngoingGamesAndOnlinePlayers(int ongoingGames, int onlinePlayers);
    // Hides the password box and destroys every entry.
    void ClearList();
    void GotoMainMenu();

private:
    Task GetRoomList(std::string search);
    TaskHandle fetch_;
};

}  // namespace rv
