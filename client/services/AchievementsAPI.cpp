#include "services/AchievementsAPI.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "platform/Log.h"
#include "services/AchievementsRulesSet.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

namespace {
// A failed upload is tried again after this pause, doubled each time up to the longest: the server always
// answers, so only a lost network fails it, and asking again at once would only flood the connection.
constexpr double kFirstRetrySeconds = 1;
constexpr double kLongestRetrySeconds = 30;
}  // namespace

// Whichever of the two long-lived objects goes first, Global's hook never points at a destroyed one.
void AchievementsAPI::OnDestroy() {
    if (instance == this && Global::Instance) Global::Instance->achievements.Install(nullptr);
}

int AchievementsAPI::GetAchievementOfIndex(const std::string& levels, int index) {
    if (index < 0 || size_t(index) >= levels.size())
        throw std::invalid_argument("the level string \"" + levels + "\" has no level " +
                                    std::to_string(index));
    char c = levels[size_t(index)];
    if (c < '0' || c > '9')
        throw std::invalid_argument("the level string \"" + levels +
                                    "\" holds a character that is not a digit");
    return c - '0';
}

// ---- level update --------------------------------------------------------------------------------------

void AchievementsAPI::CheckForCompletedAchievements(const std::vector<int>& values,
                                                    const ProfilePtr& profile) {
    if (!profile) return;
    const AchievementsRulesSet& rules = *AchievementsRulesSet::instance;
    std::string levels;
    try {
        if (values.size() < size_t(AchievementsRulesSet::Count))
            throw std::invalid_argument("fewer than 11 counts");
        for (int i = 0; i < AchievementsRulesSet::Count; ++i) {
            int level = rules.CheckRules(i, values[size_t(i)], profile.get());
            levels += char('0' + level);
            if (level != GetAchievementOfIndex(profile->achievements, i))
                Log::Infof("Value of ", i, " updated");
        }
    } catch (const std::exception& e) {
        Log::Errorf("[Achievements] ", e.what());
        return;
    }
    if (profile == Global::MyProfile) {
        if (levels == profile->achievements) return;
        ShowAchievementPopup(profile->achievements, levels);
        profile->achievements = levels;
        profile->achievementLoaded = true;
        CallUpdateAchievementsEvent();
        return;
    }
    profile->achievements = levels;
    profile->achievementLoaded = true;
}

// ---- load ----------------------------------------------------------------------------------------------

void AchievementsAPI::CallGetAchievementsEvent(ProfilePtr profile) {
    if (!profile) return;
    StartCoroutine(GetAchievements(std::move(profile)), "GetAchievements");
}

Task AchievementsAPI::GetAchievements(ProfilePtr profile) {
    HttpResponse r =
        co_await Api::Get(ApiList::GetAchievements + "?UserId=" + ApiList::Query(profile->userId));
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    const Api::Json* error = Api::Find(env, "Error");
    const Api::Json* data = Api::Find(env, "AchievementData");
    std::optional<std::string> levels = data ? Api::TextOf(*data) : std::nullopt;
    if (!error || Api::BoolOf(*error) != false || !levels) {
        Api::LogMessage("[Achievements] levels not loaded: ", env);
        Api::ShowServerMessage();
        co_return;
    }
    // Once loaded, the signed-in user's levels are newer here than on the server, which only learns them
    // from this device: a second load running at the same time (the sign-in and a profile screen both fetch)
    // would otherwise bring back the older string and show every popup again.
    const bool keepOwn = profile == Global::MyProfile && profile->achievementLoaded;
    if (!keepOwn) {
        profile->achievements = *levels;
        // A new account has none yet: it starts at zero everywhere, and the server learns so.
        if (profile->achievements.empty()) {
            profile->achievements = DefaultLevels;
            if (profile == Global::MyProfile) CallUpdateAchievementsEvent();
        }
    }
    profile->achievementLoaded = true;

    std::vector<int> counts;
    bool arrived = false;
    Task values = GetValues(profile, &counts, &arrived);
    co_await values;
    if (arrived) CheckForCompletedAchievements(counts, profile);
}

void AchievementsAPI::CallGetAchievementsValueEvent(ValuesCallback callBacFun, ProfilePtr profile) {
    if (!profile) return;
    auto task = [](AchievementsAPI* self, ValuesCallback cb, ProfilePtr p) -> Task {
        std::vector<int> counts;
        bool arrived = false;
        Task values = self->GetValues(p, &counts, &arrived);
        co_await values;
        if (arrived && cb) cb(counts, p);
    };
    StartCoroutine(task(this, std::move(callBacFun), std::move(profile)), "GetAchievementValues");
}

// The counts fail silently: the levels then stay as they are.
Task AchievementsAPI::GetValues(ProfilePtr profile, std::vector<int>* out, bool* arrived) {
    HttpResponse r =
        co_await Api::Get(ApiList::GetAchievementValues + "?UserId=" + ApiList::Query(profile->userId));
    if (Api::Failed(r)) co_return;
    auto reply = Api::TryParseObject(r.body);
    if (!reply) co_return;
    const Api::Json* env = Api::Find(*reply, "Response");
    if (!env || !env->is_object()) co_return;
    const Api::Json* error = Api::Find(*env, "Error");
    const Api::Json* list = Api::Find(*env, "UserAchievementData");
    if (!error || Api::BoolOf(*error) != false || !list || !list->is_array() ||
        list->size() < size_t(AchievementsRulesSet::Count))
        co_return;
    std::vector<int> counts;
    for (int i = 0; i < AchievementsRulesSet::Count; ++i) {
        auto v = Api::IntOf((*list)[size_t(i)]);
        if (!v) co_return;
        counts.push_back(*v);
    }
    *out = std::move(counts);
    *arrived = true;
}

// ---- upload --------------------------------------------------------------------------------------------

void AchievementsAPI::CallUpdateAchievementsEvent() {
    // One upload at a time, so that an older string can never arrive after a newer one; a change made
    // meanwhile is sent when the running upload is through.
    if (uploadTask_.Running()) {
        uploadAgain_ = true;
        return;
    }
    uploadTask_ = StartCoroutine(UpdateAchievements(), "UpdateAchievements");
}

Task AchievementsAPI::UpdateAchievements() {
    double pause = kFirstRetrySeconds;
    do {
        uploadAgain_ = false;
        const ProfilePtr me = Global::MyProfile;
        for (;;) {
            HttpForm form;
            form.AddField("UserId", me->userId);
            form.AddField("AchievementData", me->achievements);
            HttpResponse r = co_await Api::Post(ApiList::PostAchievements, form);
            if (!Api::Failed(r, false)) break;
            // Signed out (or another user signed in) meanwhile: these levels are nobody's to send now.
            if (me != Global::MyProfile || !Global::IsLoggedIn()) co_return;
            Log::Infof("[Achievements] upload failed (", r.status, "), again in ", pause, " s");
            co_await WaitForSeconds(pause);
            pause = std::min(pause * 2, kLongestRetrySeconds);
        }
    } while (uploadAgain_);
}

// ---- Home Run and Forcer -------------------------------------------------------------------------------

void AchievementsAPI::CallSetHomeRunValueEvent(std::function<void()> callBacFun, std::string userId) {
    StartCoroutine(SetCount(ApiList::SetHomeRunValue, std::move(callBacFun), std::move(userId)),
                   "SetHomeRun");
}

void AchievementsAPI::CallSetForcerValueEvent(std::function<void()> callBacFun, std::string userId) {
    StartCoroutine(SetCount(ApiList::SetForcerValue, std::move(callBacFun), std::move(userId)), "SetForcer");
}

Task AchievementsAPI::SetCount(std::string url, std::function<void()> callBacFun, std::string userId) {
    const std::string id = userId.empty() ? Global::MyProfile->userId : userId;
    HttpResponse r = co_await Api::Get(url + "?UserId=" + ApiList::Query(id));
    if (!Api::Failed(r)) {
        Api::Json reply = Api::ParseObject(r.body);
        if (Api::ErrorOf(Api::Envelope(reply))) {
            co_await WaitForSeconds(1);
            StartCoroutine(SetCount(std::move(url), std::move(callBacFun), std::move(userId)), "SetCount");
            co_return;
        }
        CallGetAchievementsEvent(Global::MyProfile);
    }
    if (callBacFun) callBacFun();
}

// ---- popups --------------------------------------------------------------------------------------------

void AchievementsAPI::ShowAchievementPopup(std::string oldLevels, std::string newLevels) {
    if (popupTask_.Running()) StopCoroutine(popupTask_);
    if (popupView) popupView->ClosePopup();
    popupTask_ =
        StartCoroutine(PopupSequence(std::move(oldLevels), std::move(newLevels)), "AchievementPopups");
}

Task AchievementsAPI::PopupSequence(std::string oldLevels, std::string newLevels) {
    for (int i = 0; i < AchievementsRulesSet::Count; ++i) {
        int o, n;
        try {
            o = GetAchievementOfIndex(oldLevels, i);
            n = GetAchievementOfIndex(newLevels, i);
        } catch (const std::exception& e) {
            Log::Errorf("[Achievements] ", e.what());
            co_return;
        }
        // Levels that went down show nothing.
        for (; o < n; ++o) {
            if (popupView) {
                popupView->PlayUnlockSound();
                popupView->ShowPopup(i, o);
            }
            co_await WaitForSeconds(PopupSeconds);
            if (popupView) popupView->ClosePopup();
        }
    }
}

}  // namespace rv
