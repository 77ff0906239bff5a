/*
 * Runs sign-out and account deletion as coroutines on one long-lived component, which the static
 * entry points look up. A successful sign-out ends the local session and may leave a deletion
 * grant, stored with the id of the user it was issued for. A later deletion of that same user
 * sends the grant in place of the missing session token, so the two calls belong in that order.
 */
#include "services/NetworkHelper.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"
#include "services/GlobalHooks.h"

namespace rv {

NetworkHelper::NetworkHelper() : instanceSlot_(this, instance) {}

void NetworkHelper::Awake() {
    if (!gameObject()->parent()) GameObject::DontDestroyOnLoad(gameObject());
}

void NetworkHelper::LogOut(std::function<void(bool)> onComplete) {
    // With no component to run the task, onComplete is not called either.
    if (!instance) {
        Log::Error("[NetworkHelper] Log out, INSTANCE is null");
        return;
    }
    if (instance->logOutTask_.Running()) instance->StopCoroutine(instance->logOutTask_);
    instance->logOutTask_ = instance->StartCoroutine(instance->LogOutTask(std::move(onComplete)), "LogOut");
}

void NetworkHelper::DeleteUser(const std::string& userId, std::function<void(bool)> onComplete) {
    if (!instance) {
        Log::Error("[NetworkHelper] Delete user, INSTANCE is null");
        return;
    }
    if (instance->deleteTask_.Running()) instance->StopCoroutine(instance->deleteTask_);
    instance->deleteTask_ =
        instance->StartCoroutine(instance->DeleteUserTask(userId, std::move(onComplete)), "DeleteUser");
}

void NetworkHelper::ShowError(const HttpResponse& request) {
    Log::Errorf("[NetworkHelper] http error:", HttpResponse::ResultName(request.result),
                request.error.empty() ? "" : " (" + request.error + ")", ", response code:", request.status);
}

Task NetworkHelper::LogOutTask(std::function<void(bool)> onComplete) {
    // Copied before the wait, since MyProfile can be replaced while the request is under way. The
    // same id later ties the grant to its user.
    const std::string userId = Global::MyProfile->userId;
    HttpForm form;
    form.AddField("UserId", userId);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    auto op = Api::Post(ApiList::LogOut, form);
    op.Start();
    Log::Infof("[NetworkHelper] ", Api::PathOf(ApiList::LogOut), " user ", userId);
    Api::ShowBusy("TID_LoggingOut");
    HttpResponse r = co_await op;
    if (Api::Failed(r)) {
        ShowError(r);
        // The callback waits for the message's "Ok", by which time this coroutine has ended; the
        // lambda therefore holds its own copy.
        Api::ShowConnectionMessage([onComplete] {
            if (onComplete) onComplete(false);
        });
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (!Api::ErrorOf(env)) {
        // The session is over on the server; what it handed back authorises the account's deletion.
        deletionGrant_.clear();
        deletionGrantUser_.clear();
        if (const Api::Json* g = Api::Find(env, "DeletionGrant"); g && g->is_string()) {
            deletionGrant_ = g->get<std::string>();
            deletionGrantUser_ = userId;
        }
        // The token is dropped and the poller stopped before the signed-in state changes.
        // onComplete follows after 0.3 s, and the sign-in screen opens 1 s after that.
        ApiSession::Clear();
        session->StopInvitationPoller();
        Global::SetIsLoggedIn(false);
        session->ClearMainMenuWarning();
        co_await WaitForSeconds(0.3);
        if (onComplete) onComplete(true);
        co_await WaitForSeconds(1);
        session->ShowLoginUI();
    } else {
        Api::LogMessage("[NetworkHelper] Log out refused: ", env);
        co_await WaitForSeconds(0.3);
        if (onComplete) onComplete(false);
    }
}

Task NetworkHelper::DeleteUserTask(std::string userId, std::function<void(bool)> onComplete) {
    HttpRequest rq;
    rq.method = HttpRequest::Method::Delete;
    rq.url = ApiList::DeleteUser(userId);
    // After the sign-out the session token is gone; the deletion grant of that sign-out stands in for it.
    if (!deletionGrant_.empty() && deletionGrantUser_ == userId && ApiSession::Token().empty())
        rq.headers.emplace_back("Authorization", "Bearer " + deletionGrant_);
    auto op = Api::Send(std::move(rq));
    op.Start();
    Api::ShowBusy("TID_DeleteUser");
    HttpResponse r = co_await op;
    const bool success = r.Succeeded();
    // Other failures, such as a lost connection or status 500, keep the grant so that another
    // attempt can still use it.
    if (success || r.status == 401 || r.status == 403) {
        deletionGrant_.clear();  // used, or no longer any good
        deletionGrantUser_.clear();
    }
    if (!success) ShowError(r);
    if (onComplete) onComplete(success);
}

}  // namespace rv
