/*
 * Keeps one lobby entry in step with its table and turns a press on a seat into a join. Seat state
 * lives in arrays indexed by seat number 0 to 3. SetData fills them, draws the seats and starts
 * Refresh, which polls the server and passes each good reply to ApplyStatus. That updates roomData
 * and redraws through DrawPlayer and DrawFree, while LoadPicture brings in pictures later. The
 * slotType and Key arrays keep what SetData gave them, and they decide how a free seat looks and
 * what a touch does. A join first replaces RoomManager::SelectedRoom and then goes through the
 * lobby screen, which sends the request.
 */
#include "screens/lobby/GameRoomDetailsUI.h"

#include <nlohmann/json.hpp>

#include "online/RoomManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/lobby/LobbyCommon.h"
#include "screens/menu/NotAvailableUI.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

namespace {

// Both kinds of invited seat are handled alike: while still open they are counted as taken when
// the server lists them.
bool IsInvite(const std::string& type) {
    return type == "invite" || type == "invitefb";
}

}  // namespace

// Looks the widgets up by name on each call, so no pointers are kept between draws. A missing seat
// gives a set of nulls, and callers test picture and state before using them directly.
GameRoomDetailsUI::SeatWidgets GameRoomDetailsUI::Seat(int s) const {
    SeatWidgets w;
    GameObject* seat = FindNamed(gameObject(), "Seat" + std::to_string(s));
    if (!seat) return w;
    w.name = FindWidget<Label>(seat, "Name");
    w.picture = FindWidget<Image>(seat, "Picture");
    w.state = FindWidget<Image>(seat, "State");
    w.loading = FindNamed(seat, "Loading");
    w.chair = FindNamed(seat, "Chair");
    w.lock = FindNamed(seat, "Lock");
    w.limit = FindNamed(seat, "Limit");
    w.limitText = FindWidget<Label>(seat, "LimitText");
    return w;
}

// A League table shows its marker in place of a number; otherwise number 7 reads "#7".
void GameRoomDetailsUI::SetTableNumber(int number, bool league) {
    GameObject* no = FindNamed(gameObject(), "TableNo");
    ui::SetActive(no, !league);
    ui::SetActive(FindNamed(gameObject(), "LeagueMarker"), league);
    if (!league) ui::SetText(FindWidget<Label>(gameObject(), "TableNo"), "#" + std::to_string(number));
}

void GameRoomDetailsUI::SetSeatsInfo(int free) {
    // The number and the translated text are joined directly, so any space between them has to be
    // part of the text.
    ui::SetText(FindWidget<Label>(gameObject(), "SeatsInfo"),
                std::to_string(free) + ui::T("TID_SeatAvailable"));
}

void GameRoomDetailsUI::ShowLimit(int s) {
    SeatWidgets w = Seat(s);
    // Keys are compared as text: only "100" and "1000" on a public seat show the limit. A private
    // seat's key is never displayed.
    bool limited = slotType[size_t(s)] == "public" && (Key[size_t(s)] == "100" || Key[size_t(s)] == "1000");
    ui::SetActive(w.limit, limited);
    if (limited) ui::SetText(w.limitText, Key[size_t(s)]);
}

// Needs a profile in roomData for this seat. Without a picture it tries the built-in one for the
// profile's index; if that gives none either, the loading sign replaces the picture until a later
// draw brings one.
void GameRoomDetailsUI::DrawPlayer(int s, SpritePtr picture) {
    SeatWidgets w = Seat(s);
    const ProfileInfo& p = *roomData[size_t(s)].profile;
    ui::SetText(w.name, p.userName.empty() ? ui::T("TID_User") : p.userName);
    if (!picture) picture = lobby::BuiltInPicture(p.pictureIndex);
    ui::SetActive(w.loading, !picture);
    if (w.picture) {
        w.picture->gameObject()->SetActive(picture != nullptr);
        w.picture->SetSprite(picture);
    }
    if (w.state) {
        w.state->gameObject()->SetActive(true);
        w.state->color = lobby::RingColor(p.finishedGamesPercentage);
    }
    ui::SetActive(w.chair, false);
    ui::SetActive(w.lock, false);
    ShowLimit(s);
}

void GameRoomDetailsUI::DrawFree(int s, bool invitedShown) {
    const std::string& type = slotType[size_t(s)];
    // The first drawing from SetData shows an invited seat as a player. ApplyStatus passes false
    // for seats missing from the reply, so an invited one among them is drawn as waiting.
    if (IsInvite(type) && invitedShown) {
        DrawPlayer(s, nullptr);
        return;
    }
    SeatWidgets w = Seat(s);
    ui::SetText(w.name, ui::T("TID_Waiting"));
    ui::SetActive(w.loading, false);
    if (w.picture) {
        w.picture->gameObject()->SetActive(true);
        w.picture->SetSprite(lobby::BuiltInPicture(0));
    }
    ui::SetActive(w.state ? w.state->gameObject() : nullptr, false);
    ui::SetActive(w.chair, true);
    ui::SetActive(w.lock, type == "private");
    ShowLimit(s);
}

void GameRoomDetailsUI::SetData(const RoomData& rd) {
    roomID = rd.RoomID;
    isLeague = rd.isLeague;
    // The arrays are filled before any drawing because the draw methods read them and not `rd`.
    for (size_t s = 0; s < 4; ++s) {
        roomData[s] = rd.slots[s];
        slotType[s] = rd.slots[s].slotType;
        Key[s] = rd.slots[s].key;
    }
    for (int s = 0; s < 4; ++s) {
        if (roomData[size_t(s)].slotStatus == 1) {
            DrawPlayer(s, nullptr);
        } else {
            // An empty address means no picture is known for the seat, so the first real address
            // of a later player differs from it and starts a load.
            tempUrl[size_t(s)] = "";
            DrawFree(s, true);
        }
    }
    // An entry can be filled again; stopping the old loop first leaves just one polling this
    // table.
    if (refresh_.Running()) StopCoroutine(refresh_);
    refresh_ = StartCoroutine(Refresh(), "RoomStatus");
}

// Asks at once, then again 5 s after each answer has been handled. A failed request, or an error
// other than the table being gone, leaves the last drawing in place until the next round.
Task GameRoomDetailsUI::Refresh() {
    for (;;) {
        std::string url = ApiList::GetRoomStatus + "?RoomId=" + ApiList::Query(roomID);
        HttpResponse r = co_await Api::Get(url);
        if (!Api::Failed(r)) {
            Api::Json reply = Api::ParseObject(r.body);
            const Api::Json& env = Api::Envelope(reply);
            auto* lobby = CreateOrJoinTable::instance;
            // The totals belong to the whole lobby and not to this table, and they are taken from
            // error replies too.
            if (lobby && lobby->roomList())
                lobby->roomList()->SetOngoingGamesAndOnlinePlayers(Api::RequireInt(env, "OngoingGames"),
                                                                   Api::RequireInt(env, "PlayersOnline"));
            if (Api::ErrorOf(env)) {
                const Api::Json* m = Api::Find(env, "Message");
                if (m && Api::TextOf(*m) == "Room not available") {
                    GameObject::Destroy(gameObject());
                    co_return;
                }
            } else {
                ApplyStatus(Api::Require(env, "RoomData"));
                // The count includes listed open invitations: two seated players and two such
                // invitations make 4, so the table leaves the list although two seats are still
                // empty.
                if (joinedMembersCount == 0 || joinedMembersCount == 4) {
                    // An empty or a full table leaves the list.
                    GameObject::Destroy(gameObject());
                    co_return;
                }
            }
        }
        co_await WaitForSeconds(RefreshSeconds);
    }
}

// Rebuilds the count of taken seats from zero, first from the seats the reply lists and then by
// freeing those it leaves out. The caller uses the count to decide whether the entry stays.
void GameRoomDetailsUI::ApplyStatus(const Api::Json& data) {
    joinedMembersCount = 0;
    ongoingStatus = Api::RequireInt(data, "OngoingStatus");
    bool seen[4] = {false, false, false, false};
    for (const Api::Json& e : Api::Require(data, "SlotData")) {
        int s = Api::RequireInt(e, "SlotId");
        // The ID indexes the seat arrays, so an entry outside 0 to 3 is passed over.
        if (s < 0 || s > 3) continue;
        seen[s] = true;
        SlotData& seat = roomData[size_t(s)];
        int index = Api::RequireInt(e, "PictureIndex");
        SpritePtr picture = lobby::BuiltInPicture(index);
        // These two indexes mean a picture to be downloaded: 3 takes its address from the Picture
        // field, 4 builds it from FbId. Other indexes use the built-in picture found above.
        if (index == 3 || index == 4) {
            std::string url;
            if (index == 3) {
                if (const Api::Json* p = Api::Find(e, "Picture")) url = Api::TextOf(*p).value_or("");
            } else if (const Api::Json* fb = Api::Find(e, "FbId")) {
                url = Global::GetPictureUrl(Api::TextOf(*fb).value_or(""));
            }
            // Polling repeats the same address every few seconds, so only a changed one starts a
            // download. It is stored before the load begins, which keeps the next poll from
            // starting a second.
            if (url != tempUrl[size_t(s)]) {
                tempUrl[size_t(s)] = url;
                if (!url.empty()) StartCoroutine(LoadPicture(s, url, index == 4), "SeatPicture");
            }
            // An unchanged address keeps the picture shown.
            picture = seat.profile->picture;
        }
        if (Api::RequireInt(e, "SlotStatus") == 1) {
            ++joinedMembersCount;
            seat.slotStatus = 1;
            seat.slotId = s;
            // The type goes into roomData only; the entry's slotType array is not touched.
            seat.slotType = RoomManager::SeatTypeText(Api::RequireText(e, "Type"));
            std::string userId = Api::RequireText(e, "UserId");
            // Another user gets a new profile, so the percentage and other fields of the previous
            // player are not carried over, and anyone still holding the old profile does not see
            // it turn into someone else.
            if (userId != seat.profile->userId) seat.profile = std::make_shared<ProfileInfo>();
            ProfileInfo& p = *seat.profile;
            p.userId = userId;
            p.seatNo = s;
            p.userName = Api::RequireText(e, "UserName");
            if (const Api::Json* fb = Api::Find(e, "FbId")) p.fbId = Api::TextOf(*fb).value_or("");
            if (const Api::Json* f = Api::Find(e, "games_finished_percent")) {
                p.finishedGamesPercentage = float(Api::DecimalOf(*f).value_or(0));
            } else if (Image* ring = Seat(s).state) {
                // When the server sends no percentage, it is worked back from the ring's present
                // colour, so the redraw below keeps the ring as it is.
                p.finishedGamesPercentage = lobby::PercentOfRing(ring->color);
            }
            p.pictureIndex = index;
            if (const Api::Json* pic = Api::Find(e, "Picture")) p.pictureUrl = Api::TextOf(*pic).value_or("");
            if (index != 3 && index != 4) p.picture = nullptr;
            DrawPlayer(s, picture);
        } else {
            seat.slotStatus = 0;
            // A listed invitation not yet taken up reserves its seat: it is counted and shown with
            // the invited user's name.
            if (IsInvite(slotType[size_t(s)])) {
                ++joinedMembersCount;
                seat.profile->userName = Api::RequireText(e, "UserName");
                DrawPlayer(s, picture);
            } else {
                DrawFree(s, false);
            }
        }
    }
    for (int s = 0; s < 4; ++s) {
        if (seen[s]) continue;
        // Forgetting the address lets the same picture load again if its player returns to this
        // seat.
        tempUrl[size_t(s)] = "";
        roomData[size_t(s)].slotStatus = 0;
        const std::string& type = slotType[size_t(s)];
        // A seat with any other type text keeps its present drawing.
        if (type == "public" || type == "private" || IsInvite(type)) DrawFree(s, false);
    }
    // For example, with seats 0 and 1 taken, seat 2 a listed open invitation and seat 3 not
    // listed, the count is 3 and the label shows 1.
    SetSeatsInfo(4 - joinedMembersCount);
}

// Puts the picture, or built-in picture 0 if the load fails, into the profile, where ApplyStatus
// finds it while the address stays the same. A failed load is therefore not repeated until the
// seat's stored address changes.
Task GameRoomDetailsUI::LoadPicture(int s, std::string url, bool social) {
    HttpResponse r = co_await Api::GetImage(url);
    SpritePtr picture = r.Succeeded() ? r.picture : nullptr;
    // A social picture this narrow counts as none: a width of 8 is dropped, 9 is kept.
    if (picture && social && picture->width() <= 8) picture = nullptr;
    if (!picture) picture = lobby::BuiltInPicture(0);
    roomData[size_t(s)].profile->picture = picture;
    co_await WaitForSeconds(1);
    // The player may have left during the wait, and a seat that is now free must not be drawn as
    // taken.
    if (roomData[size_t(s)].slotStatus == 1) DrawPlayer(s, picture);
}

void GameRoomDetailsUI::OnButtonPressed(const std::string& buttonName) {
    // Seat buttons are named by their number, "0" to "3"; other names are ignored without a click
    // sound.
    auto seatNo = Api::ParseInt(buttonName);
    if (!seatNo || *seatNo < 0 || *seatNo > 3) return;
    PlayButtonClick();
    int s = *seatNo;
    bool free = roomData[size_t(s)].slotStatus != 1;
    // The touch may run only after the user confirms, and Refresh can destroy the entry meanwhile,
    // so it is found again through the reference.
    ObjectRef self(gameObject());
    auto touch = [self, s, free] {
        GameObject* o = self.get();
        auto* entry = o ? o->GetComponent<GameRoomDetailsUI>() : nullptr;
        if (!entry) return;
        const std::string type = entry->slotType[size_t(s)];
        if (!free) {
            // A seated player's profile (the profile screens come with their own part of the game).
            NotAvailableUI::ShowUI("TID_MenuProfile", {});
        } else if (type == "private") {
            auto* lobby = CreateOrJoinTable::instance;
            GameObject* box = lobby && lobby->roomList() ? lobby->roomList()->enterPasswordObj : nullptr;
            if (box) {
                // The box is shared by the tables of the list, so text typed for another seat is
                // cleared first.
                if (GameObject* f = FindNamed(box, "PasswordField"))
                    if (auto* field = f->GetComponent<InputField>()) field->SetText("");
                box->SetActive(true);
                // Gives the arrow for each seat: seat 3 shows Arrow2 and hides Arrow0 and Arrow1,
                // while seats 0 and 2 share Arrow0.
                const int pointer[4] = {0, 1, 0, 2};
                for (int a = 0; a < 3; ++a)
                    ui::SetActive(FindNamed(box, "Arrow" + std::to_string(a)), a == pointer[s]);
                // The callback and the seat number below belong together: the box's submit button
                // passes one to the other. Each opening replaces the previous pair, and the
                // callback does nothing if the entry has gone.
                lobby->SubmitPassword = [self](int slot) {
                    if (GameObject* e = self.get())
                        if (auto* d = e->GetComponent<GameRoomDetailsUI>()) d->SetRoomDetails(slot);
                };
                lobby->submitPassowrdVar = s;
            }
        } else if (type == "public" &&
                   Api::ParseInt(entry->Key[size_t(s)]).value_or(0) > Global::MyProfile->noOfGamesPlayed) {
            // Refused here without a request: key "100" stops a user with 99 games and admits one
            // with 100. A key that is not a number counts as 0.
            Api::ShowMessage(ui::T("TID_NotPlayedEnoughGames"));
        } else {
            entry->SetRoomDetails(s);
        }
        // Reported whatever the outcome, also when the touch was refused or only opened a box; for
        // example "JoinSlot-2-public".
        lobby::Report("JoinSlot-" + std::to_string(s) + "-" + type);
    };
    // Only taking a free seat at an ongoing table needs confirmation; a press on a seated player
    // goes straight through.
    if (ongoingStatus == 1 && free) {
        ConfirmPopupUI::ShowUI()->SetDetails(ui::T("TID_OngoingRoomJoinReplacement"), touch);
        return;
    }
    touch();
}

namespace {
// The current table becomes the one being joined, with the user at `slotID`.
void SelectTable(const std::string& roomId, bool league, int slotID, const std::string& key, bool password) {
    RoomManager::Slot = slotID;
    // A new object replaces the selected table, so a holder of the previous one does not see it
    // change.
    auto room = std::make_shared<RoomData>();
    room->RoomID = roomId;
    room->isLeague = league;
    SlotData& seat = room->slots[size_t(slotID)];
    seat.slotId = slotID;
    seat.slotStatus = 1;
    seat.onlineStatus = 1;
    // The seat shares the user's own profile object, so later changes to that profile show here
    // too.
    seat.profile = Global::MyProfile;
    seat.key = key;
    // This is translated text, unlike the plain "public" and "private" in the entry's slotType
    // array, so it must not be compared with those words.
    seat.slotType = ui::T(password ? "TID_Private" : "TID_Public");
    Global::MyProfile->seatNo = slotID;
    RoomManager::SelectedRoom = room;
}
}  // namespace

void GameRoomDetailsUI::SetRoomDetails(int slotID) {
    bool isPrivate = slotType[size_t(slotID)] == "private";
    // The seat's password is the server's to check: the device never learns it.
    std::string typed =
        isPrivate && CreateOrJoinTable::instance ? CreateOrJoinTable::instance->TypedPassword() : "";
    // Selected before the request because JoinRoom passes no table on when it succeeds. For a
    // private seat the typed password is both the seat key and the request's password; for other
    // seats the request carries none.
    SelectTable(roomID, isLeague, slotID, isPrivate ? typed : Key[size_t(slotID)], isPrivate);
    if (CreateOrJoinTable::instance) CreateOrJoinTable::instance->CallJoinRoom(roomID, slotID, false, typed);
}

void GameRoomDetailsUI::SetRoomDetails(int slotId, const std::string& roomId, bool league,
                                       const std::string& password) {
    // Checked first because SelectTable uses the number as an index.
    if (slotId < 0 || slotId > 3) return;
    SelectTable(roomId, league, slotId, password, true);
    // The static form has no entry to work from, so it opens the lobby itself to run the join. The
    // seat is always recorded as private, with `password` as its key.
    CreateOrJoinTable::ShowUI()->CallJoinRoom(roomId, slotId, true, password);
}

}  // namespace rv
