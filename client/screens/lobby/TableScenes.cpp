/*
 * Connects the table service to the screens and sets up the online game scene. RegisterTableScenes
 * registers the screen types and the builder of "Scene1"; when that scene opens, the builder
 * creates the long-lived objects, the room manager and the UI root, and then shows the table.
 * LobbyScreens is the adapter through which the room manager opens, refreshes and closes screens
 * without knowing their classes.
 */
#include "screens/lobby/TableScenes.h"

#include "online/RoomManager.h"
#include "platform/Application.h"
#include "screens/GameScenes.h"
#include "screens/chat/TableChat.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/WaitingUI.h"
#include "screens/lobby/AddMembersUI.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GameRoomDetailsUI.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/lobby/OnlineTableUI.h"
#include "screens/lobby/WaitingTableUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/startup/MenuScenes.h"
#include "services/Global.h"

namespace rv {

namespace {

// What the table service shows, on the table screens.
class LobbyScreens final : public TableScreens {
public:
    void ShowWaitingTable() override { WaitingTableUI::ShowUI(); }
    void RefreshWaitingTable() override {
        // A refresh can arrive while the waiting table is closed; it is dropped then, because
        // `instance` may not be used.
        if (WaitingTableUI::IsShown()) WaitingTableUI::instance->SetMemberData();
    }
    void SetReadyStatus(const SlotData& seat, bool ready) override {
        // The seat passed in serves just to find the slot. The mark is written to the same slot of
        // the selected room, which is what later redraws read, and the range check keeps the index
        // within the four slots.
        if (!WaitingTableUI::IsShown() || seat.slotId < 0 || seat.slotId > 3) return;
        WaitingTableUI::instance->SetReadyStatus(RoomManager::SelectedRoom->slots[size_t(seat.slotId)],
                                                 ready);
    }
    void CloseWaitingTable() override { WaitingTableUI::Clean(); }
    void ShowMainMenu() override { MainMenuUI::ShowUI(); }
    void CloseMainMenu() override { MainMenuUI::Clean(); }
    void CloseSearchingPopup() override { WaitingUI::Clean(); }
    void Confirm(const std::string& text, std::function<void(bool)> answer) override {
        // Splits the single answer callback over the popup's two buttons. Each lambda keeps its
        // own copy, since the popup is answered after this call has returned.
        ConfirmPopupUI::ShowUI()->SetDetails(
            text, [answer] { answer(true); }, [answer] { answer(false); });
    }
};

void RegisterTableTypesOnce() {
    // The flag lives as long as the process, so a second Application registers its scene again but
    // not the types.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterScreen<CreateOrJoinTable>("CreateOrJoinTable");
    RegisterScreen<GameRoomDetailsUI>("GameRoomDetailsUI");
    RegisterScreen<AddMembersUI>("AddMembersUI");
    RegisterScreen<AddMemberToTableUI>("AddMemberToTableUI");
    RegisterScreen<WaitingTableUI>("WaitingTableUI");
    RegisterScreen<OnlineTableUI>("OnlineTableUI");
    RegisterChatScreens();
    RegisterComponentType<GetRoomListUI>("GetRoomListUI");
    RegisterComponentType<InvitedPlayerDetailsUI>("InvitedPlayerDetailsUI");
}

void BuildOnlineGameScene() {
    // Also when the game starts straight in this scene (ruvak --scene Scene1).
    CreateLongLivedObjects();
    // CreateRoomManager links itself to Global::Instance only if that exists by now, so the
    // long-lived objects come first. The table screen comes last because it needs the UI root to
    // be there.
    CreateRoomManager();
    CreateUIRoot();
    OnlineTableUI::ShowUI();
}

}  // namespace

void CreateRoomManager() {
    GameObject* o = GameObject::Create("RoomManager");
    o->AddComponent<RoomManager>()->SetScreens(std::make_unique<LobbyScreens>());
    // Without a Global the room manager still exists and has its screens, but it is not installed
    // as the services' source for the current table.
    if (Global::Instance) RoomManager::InstallOn(*Global::Instance);
}

void RegisterTableScenes(Application& app) {
    RegisterTableTypesOnce();
    app.RegisterScene("Scene1", BuildOnlineGameScene);
}

}  // namespace rv
