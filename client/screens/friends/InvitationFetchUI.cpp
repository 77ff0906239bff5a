/*
 * Polls the server for table invitations and sends back the user's answer. PollTask repeats
 * AskOnce until the popup is shown, then ends. The answer returns through InvitePopupUI::BackTo to
 * CallRespondToInvite, and RespondToInvite either takes the user to the table or starts polling
 * again. The running poll is held in poll_, which CallGetInvite stops before it starts another.
 */
#include "screens/friends/InvitationFetchUI.h"

#include <nlohmann/json.hpp>

#include "online/RoomManager.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "screens/friends/InvitePopupUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {
bool InOnlineGame() {
    return Application::instance && Application::instance->activeScene() == Global::SceneList[2];
}
}  // namespace

InvitationFetchUI* InvitationFetchUI::GetInstance() {
    if (instance) return instance;
    GameObject* g = World::Current() ? World::Current()->FindObject("Global") : nullptr;
    return g ? g->GetComponent<InvitationFetchUI>() : nullptr;
}

void InvitationFetchUI::CallGetInvite() {
    StopGetInvite();
    poll_ = StartCoroutine(PollTask(), "GetInvite");
}

void InvitationFetchUI::StopGetInvite() {
    if (poll_.Running()) StopCoroutine(poll_);
    poll_ = {};
}

Task InvitationFetchUI::PollTask() {
    for (;;) {
        // During an online game the loop only looks at the scene again every 3 s and sends no
        // request.
        while (InOnlineGame())
            co_await WaitForSeconds(PollSeconds);
        // AskOnce writes this through a reference, which stays valid because this coroutine's
        // frame waits for it to finish.
        bool shown = false;
        try {
            co_await AskOnce(shown);
        } catch (const Api::ReplyError& e) {
            // A reply that does not read is one failed poll, not the end of polling.
            Log::Infof("[InvitationFetchUI] ", e.what());
        }
        // The popup's answer starts polling again.
        if (shown) co_return;
        co_await WaitForSeconds(PollSeconds);
    }
}

Task InvitationFetchUI::AskOnce(bool& shown) {
    HttpResponse r =
        co_await Api::Get(ApiList::FetchInvitation + "?UserId=" + ApiList::Query(Global::MyProfile->userId));
    // A failed request, like an error in the reply below, returns with shown still false, so
    // PollTask waits 3 s and asks again.
    if (Api::Failed(r)) co_return;
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) co_return;
    const Api::Json& data = Api::Require(env, "InvitationData");
    std::string room = Api::RequireText(data, "RoomId");
    std::string slot = Api::RequireText(data, "SlotId");
    std::string host = Api::RequireText(data, "HostName");
    // The game scene may have begun while the question was out: the invitation waits for the next poll.
    if (InOnlineGame()) co_return;
    // Set before the popup shows, so an answer has somewhere to go. The poller is looked up when
    // the answer comes instead of being captured here.
    InvitePopupUI::BackTo = [](const std::string& roomId, const std::string& slotId,
                               const std::string& status) {
        if (InvitationFetchUI* poller = GetInstance()) poller->CallRespondToInvite(roomId, slotId, status);
    };
    InvitePopupUI::ShowUI()->SetDetails(room, slot, host);
    shown = true;
}

void InvitationFetchUI::CallRespondToInvite(const std::string& roomID, const std::string& slotID,
                                            const std::string& status) {
    StartCoroutine(RespondToInvite(roomID, slotID, status), "RespondToInvite");
}

// The strings are taken by value because the coroutine runs on after the caller's references may
// have ended.
Task InvitationFetchUI::RespondToInvite(std::string roomID, std::string slotID, std::string status) {
    // Slot text "2" gives 2; text that is not a number gives 0.
    RoomManager::Slot = Api::ParseInt(slotID).value_or(0);
    std::string url = ApiList::InviteResponse + "?RoomId=" + ApiList::Query(roomID) +
                      "&SlotId=" + ApiList::Query(slotID) + "&Status=" + ApiList::Query(status) +
                      "&UserId=" + ApiList::Query(Global::MyProfile->userId);
    std::optional<Api::Json> reply;
    try {
        co_await Api::CallForEnvelope(Api::Get(url), "[InviteResponse] ", &reply);
    } catch (const Api::ReplyError& e) {
        Log::Infof("[InviteResponse] ", e.what());
        Api::ShowServerMessage();
    }
    // Status "1" with a stored reply goes to the table. A decline, or an accept whose reply did
    // not arrive or read, goes on to CallGetInvite.
    if (reply && status == "1") {
        // Seated at the table: the poller rests there, as it does at any table, until the user leaves.
        RoomManager::SelectedRoom->RoomID = roomID;
        Api::ShowBusy("TID_FetchingData");
        if (RoomManager::Instance) RoomManager::Instance->LoadWaitingTable();
        co_return;
    }
    CallGetInvite();
}

}  // namespace rv
