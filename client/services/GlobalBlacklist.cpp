// The blacklist operations of Global: whether the signed-in user has blocked another user, block, unblock.
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {

// The first id is the signed-in user's, read from MyProfile at the moment of the call: when user 7
// asks about user 12, "7/blacklist/12" is appended to GetOpponentInfo. No slash is put between the
// two, unlike in RewardAddress.
std::string BlacklistUrl(const std::string& userId) {
    return ApiList::GetOpponentInfo + Global::MyProfile->userId + "/blacklist/" + userId;
}

bool HttpError(const HttpResponse& r) {
    return r.result == HttpResponse::Result::ProtocolError;
}
bool NetworkError(const HttpResponse& r) {
    return r.result == HttpResponse::Result::ConnectionError || r.result == HttpResponse::Result::Cancelled;
}

}  // namespace

// The task holds its own reference to the profile, so the record outlives the wait even if the
// caller drops it. Each early exit leaves IsBlocked untouched.
Task Global::IsUserInBlackList(ProfilePtr profile) {
    HttpResponse r = co_await Api::Get(BlacklistUrl(profile->userId));
    if (!r.Succeeded()) {
        Log::Infof("[IsUserInBlackList] http error:", HttpError(r), " or network", NetworkError(r),
                   ", response code:", r.status);
        co_return;
    }
    auto reply = Api::TryParseObject(r.body);
    const Api::Json* env = reply ? Api::Find(*reply, "response") : nullptr;
    if (!env || !env->is_object()) {
        Log::Info("[IsUserInBlackList] no response in dictionary");
        co_return;
    }
    const Api::Json* error = Api::Find(*env, "error");
    const Api::Json* result = Api::Find(*env, "result");
    if (!error || !result) {
        Log::Info("[IsUserInBlackList] no error or result in dictionary");
        co_return;
    }
    Log::Infof("[IsUserInBlackList] ", result->dump());
    auto blocked = Api::BoolOf(*result);
    // Both values are optional. An "error" that yields no value does not equal false, so only an
    // explicit false lets the answer through. The second test asks whether there is a value, not
    // whether it is true, so a "result" of false does clear IsBlocked.
    if (Api::BoolOf(*error) == false && blocked) profile->IsBlocked = *blocked;
}

void Global::SendBlockUser(const std::string& userId, std::function<void(bool)> onComplete) {
    StartCoroutine(SendBlockUserCoroutine(userId, true, std::move(onComplete)), "SendBlockUser");
}

void Global::SendUnblockUser(const std::string& userId, std::function<void(bool)> onComplete) {
    StartCoroutine(SendBlockUserCoroutine(userId, false, std::move(onComplete)), "SendUnblockUser");
}

// Serves both directions. The id is taken by value because the coroutine runs on after the
// caller's reference may have gone. Success is judged by the HTTP outcome alone; the reply's body
// is not read.
Task Global::SendBlockUserCoroutine(std::string userId, bool block, std::function<void(bool)> onComplete) {
    const std::string url = BlacklistUrl(userId);
    Log::Infof("[SendBlockUserCoroutine] block:", block, " ", Api::PathOf(url));
    ApiOperation op = block ? Api::PutText(url, "block") : Api::Delete(url);
    HttpResponse r = co_await op;
    if (!r.Succeeded()) {
        Log::Infof("[SendBlockUserCoroutine] block:", block, " http error:", HttpError(r), " or network",
                   NetworkError(r), ", response code:", r.status);
        if (onComplete) onComplete(false);
        co_return;
    }
    if (onComplete) onComplete(true);
}

}  // namespace rv
