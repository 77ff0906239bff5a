// Global's gold-card operations: the collection, its upload, the card theme and the reward period's calls.
#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"
#include "services/RewardPeriod.h"

namespace rv {

// Reading has a side effect: an absent collection is created in MyProfile itself, not just in the
// result. A card held twice gives one entry with count 2, not two entries. Without a profile the
// list is empty.
std::vector<GoldCard> Global::GetListGoldenCards() {
    std::vector<GoldCard> list;
    if (!MyProfile) return list;
    if (!MyProfile->GoldCards) MyProfile->GoldCards.emplace();
    for (const auto& [name, count] : *MyProfile->GoldCards)
        list.push_back({name, count});
    return list;
}

int Global::GetCardTheme() {
    return Application::instance ? Application::instance->prefs().GetInt(CARD_THEME, 1) : 1;
}

// Without an Application the choice is dropped, and GetCardTheme goes on answering 1.
void Global::SetCardTheme(int themeID) {
    if (Application::instance) Application::instance->prefs().SetInt(CARD_THEME, themeID);
}

void Global::SaveCard(const std::string& cardName) {
    StartCoroutine(SaveCardTask(cardName), "SaveCard");
}

// The form is filled before the first wait, so the card is credited to whoever is signed in when
// the upload starts, even if MyProfile is replaced meanwhile.
Task Global::SaveCardTask(std::string cardName) {
    HttpForm form;
    form.AddField("user_id", MyProfile->userId);
    form.AddField("card", cardName);
    HttpResponse r = co_await Api::Post(ApiList::AddGoldCard, form);
    if (Api::Failed(r, false)) {
        Log::Infof("Upload gold card failed: ", r.error);
        co_return;
    }
    // The server may refuse a card (no period, no running game, a second card in one deal) and says why.
    if (auto reply = Api::TryParseObject(r.body)) {
        if (const Api::Json* env = Api::Find(*reply, "Response"); env && env->is_object()) {
            // The type is checked before get<bool>(), which throws on a value that is not a
            // boolean. Only a true "Error" counts as a refusal.
            if (const Api::Json* e = Api::Find(*env, "Error"); e && e->is_boolean() && e->get<bool>()) {
                Api::LogMessage("Upload gold card refused: ", *env);
                co_return;
            }
        }
    }
    Log::Info("Upload gold card successful");
}

// For user 7 this is GetUser followed by "/7/reward". A GET on it reads the period's state and a
// POST starts a period.
std::string Global::RewardAddress() {
    return ApiList::GetUser + "/" + MyProfile->userId + "/reward";
}

void Global::InitRewardStatus(std::function<void()> onComplete) {
    StartCoroutine(RewardStatusTask(std::move(onComplete)), "InitRewardStatus");
}

Task Global::RewardStatusTask(std::function<void()> onComplete) {
    HttpResponse r = co_await Api::Get(RewardAddress());
    if (Api::Failed(r)) co_return;
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::LowerEnvelope(reply);
    auto active = Api::BoolOf(Api::Require(env, "show_rewards"));
    // Thrown before the flag is touched, so a malformed reply leaves the reward state as it was
    // and onComplete does not run.
    if (!active) throw Api::ReplyError("show_rewards is not a JSON boolean");
    profileEvents->SetGoldCardRewardActive(*active);
    if (onComplete) onComplete();
}

void Global::SetReward(std::function<void()> onComplete) {
    StartCoroutine(SetRewardTask(std::move(onComplete)), "SetReward");
}

Task Global::SetRewardTask(std::function<void()> onComplete) {
    HttpResponse r = co_await Api::PostEmpty(RewardAddress());
    if (Api::Failed(r)) co_return;
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::LowerEnvelope(reply);
    // Looked at before "until" is required, so a refusal ends with a log line and is not treated
    // as a malformed reply.
    if (const Api::Json* e = Api::Find(env, "error"); e && e->is_boolean() && e->get<bool>()) {
        // The server starts no period during the cool-down after the last one.
        std::string message;
        if (const Api::Json* m = Api::Find(env, "message")) message = Api::TextOf(*m).value_or("");
        Log::Infof("SetReward refused: ", message);
        co_return;
    }
    std::string untilText = Api::RequireText(env, "until");
    auto until = RewardPeriod::ParseUntil(untilText);
    // The date is checked before anything is stored. After that the order matters: the period is
    // stored, then the flag raised, then onComplete runs, so the callback finds both already in
    // place.
    if (!until) throw Api::ReplyError("until is not a date and time: " + untilText);
    RewardPeriod::Begin(*until);
    profileEvents->SetGoldCardRewardActive(true);
    if (onComplete) onComplete();
}

}  // namespace rv
