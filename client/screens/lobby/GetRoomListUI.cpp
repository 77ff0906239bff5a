/*
 * Fetches the open tables and turns the reply into entries under the content object.
 * CallGetRoomList starts the coroutine GetRoomList, which empties the list, awaits the list
 * request, updates the two counters, and then awaits a status request for each table before it
 * fills that table's entry. A failed connection leads back to the main menu through the parent
 * lobby, a server error shows a message, and an empty list shows a status text. Awake finds the
 * widgets that the other methods write to, so it has to run before them.
 */
#include "screens/lobby/GetRoomListUI.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GameRoomDetailsUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"

namespace rv {

namespace {
Label* LabelIn(GameObject* root, const std::string& name) {
    return FindWidget<Label>(root, name);
}
}  // namespace

void GetRoomListUI::Awake() {
    // The password box and the two counters are searched from the lobby's object, the entries'
    // container and the status text from this one. Without a lobby above it, this object serves as
    // the root for both searches.
    auto* lobby = gameObject()->GetComponentInParent<CreateOrJoinTable>();
    GameObject* screen = lobby ? lobby->gameObject() : gameObject();
    enterPasswordObj = FindNamed(screen, "PasswordBox");
    content = FindNamed(gameObject(), "Content");
    roomListStatusText = LabelIn(gameObject(), "RoomListStatusText");
    onlinePlayersText = LabelIn(screen, "OnlinePlayersText");
    ongoingGamesText = LabelIn(screen, "OngoingGamesText");
    ClearList();
}

void GetRoomListUI::ClearList() {
    ui::SetActive(enterPasswordObj, false);
    if (!content) return;
    for (size_t i = 0; i < content->childCount(); ++i)
        GameObject::Destroy(content->child(i));
}

void GetRoomListUI::SetOngoingGamesAndOnlinePlayers(int ongoingGames, int onlinePlayers) {
    ui::SetText(ongoingGamesText, ui::T("TID_OngoingGames") + " - " + std::to_string(ongoingGames));
    ui::SetText(onlinePlayersText, ui::T("TID_PlayersOnline") + " - " + std::to_string(onlinePlayers));
}

void GetRoomListUI::GotoMainMenu() {
    if (auto* lobby = gameObject()->GetComponentInParent<CreateOrJoinTable>()) lobby->GotoMainMenu();
}

void GetRoomListUI::CallGetRoomList(const std::string& search) {
    // GetRoomList suspends at each request, so an older run left alive would go on adding its
    // entries to the same content object between those of the new run.
    if (fetch_.Running()) StopCoroutine(fetch_);
    fetch_ = StartCoroutine(GetRoomList(search), "GetRoomList");
}

// The search text is taken by value because the coroutine outlives the call that starts it; a
// reference could dangle after the first co_await.
Task GetRoomListUI::GetRoomList(std::string search) {
    ClearList();
    Api::ShowBusy("TID_GettingRoomList");
    std::string url = ApiList::GetRoomList + "?UserId=" + ApiList::Query(Global::MyProfile->userId) +
                      "&SearchKey=" + ApiList::Query(search);
    HttpResponse r = co_await Api::Get(url);
    if (Api::Failed(r)) {
        ui::SetText(roomListStatusText, "");
        // The message can be answered after this list is gone, so the callback holds an ObjectRef
        // and looks the component up again instead of capturing `this`.
        ObjectRef self(gameObject());
        Api::ShowConnectionMessage([self] {
            if (GameObject* o = self.get())
                if (auto* list = o->GetComponent<GetRoomListUI>()) list->GotoMainMenu();
        });
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        ui::SetText(roomListStatusText, "");
        Api::LogMessage("GetRoomList ", env);
        Api::ShowServerMessage();
        co_return;
    }
    // The counters are set before the room check, so they are up to date even when no table is
    // open.
    SetOngoingGamesAndOnlinePlayers(Api::RequireInt(env, "OngoingGames"),
                                    Api::RequireInt(env, "PlayersOnline"));
    const Api::Json& rooms = Api::Require(env, "RoomData");
    // A RoomData that is not an array is treated like an empty list.
    if (!rooms.is_array() || rooms.empty()) {
        ui::SetText(roomListStatusText, ui::T("TID_NoRoomAvailable"));
        ApiUI::Clean();
        co_return;
    }
    ui::SetText(roomListStatusText, "");
    int i = 0;
    for (const Api::Json& table : rooms) {
        // The position is taken before any `continue` below, so a skipped table still uses up its
        // number: if the second of three entries is dropped, the third is still shown as table 3.
        int position = i++;
        GameObject* entry = Templates::Instantiate(EntryResource, content);
        // The entry stays hidden while its status request runs. From SetActive(true) on there is
        // no co_await, so the seats are filled in the same step that shows it.
        entry->SetActive(false);
        // The entry can be destroyed during the co_await below, for instance by ClearList, so it
        // is fetched again through this reference afterwards and the table is skipped if it is
        // gone.
        ObjectRef entryRef(entry);
        gameRoomObject = entry;
        std::string roomId = Api::RequireText(table, "RoomId");
        // The list does not say which tables are League tables; each table's record does.
        bool league = false;
        std::string statusUrl = ApiList::GetRoomStatus2 + roomId;
        HttpResponse status = co_await Api::Get(statusUrl);
        // A failed status request does not drop the table: with no answer, an unreadable body or
        // no league flag, `league` stays false and the entry is built as a non-League one.
        if (!Api::Failed(status)) {
            if (auto j = Api::TryParseObject(status.body); j && j->contains("Response")) {
                const Api::Json& e = (*j)["Response"];
                if (e.is_object() && e.contains("RoomData") && e["RoomData"].is_object())
                    if (const Api::Json* l = Api::Find(e["RoomData"], "league"))
                        league = Api::FlagOf(*l).value_or(false);
            }
        }
        entry = entryRef.get();
        if (!entry) continue;
        auto* details = entry->GetComponent<GameRoomDetailsUI>();
        if (!details) continue;
        details->SetTableNumber(position + 1, league);
        entry->SetActive(true);
        // Passes the number of seats left: SlotsFilled 3 gives 4 - 3 = 1.
        details->SetSeatsInfo(4 - Api::RequireInt(table, "SlotsFilled"));
        RoomData rd;
        rd.RoomID = roomId;
        rd.isLeague = league;
        details->ongoingStatus = Api::RequireInt(table, "OngoingStatus");
        for (const Api::Json& seatEntry : Api::Require(table, "SlotData")) {
            int s = Api::RequireInt(seatEntry, "SlotId");
            // SlotId indexes the four slots, so a value outside 0 to 3 is skipped. Seats that the
            // reply does not list keep their default SlotData.
            if (s < 0 || s > 3) continue;
            SlotData& seat = rd.slots[size_t(s)];
            seat.slotId = s;
            std::string userId = Api::RequireText(seatEntry, "UserId");
            seat.profile->userId = userId;
            seat.profile->seatNo = s;
            // The raw seat type: the entry draws and checks seats by it.
            seat.slotType = Api::RequireText(seatEntry, "Type");
            seat.key = Api::RequireText(seatEntry, "Key");
            seat.slotStatus = Api::RequireInt(seatEntry, "SlotStatus");
            if (const Api::Json* f = Api::Find(seatEntry, "games_finished_percent"))
                seat.profile->finishedGamesPercentage = float(Api::DecimalOf(*f).value_or(0));
            // An empty id or "0" means that no user holds the seat. UserName is required only past
            // this check, so an open seat may come without one.
            if (!userId.empty() && userId != "0") {
                seat.profile->userName = Api::RequireText(seatEntry, "UserName");
                if (const Api::Json* fb = Api::Find(seatEntry, "UserFbId"))
                    seat.profile->fbId = Api::TextOf(*fb).value_or("");
                if (const Api::Json* pi = Api::Find(seatEntry, "UserPicIndex"))
                    seat.profile->pictureIndex = Api::IntOf(*pi).value_or(0);
            }
        }
        details->SetData(rd);
    }
    ApiUI::Clean();
}

}  // namespace rv
