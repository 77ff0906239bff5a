/*
 * Holds the client's shared state (texts, settings, sign-in flag, the user's profile) and runs the
 * coroutines that exchange it with the server. Signing in starts the profile fetch, the invitation
 * poller and the heartbeat; signing out stops the heartbeat and the recorded fetches. Replies are
 * written into shared profile objects, whose picture is then settled by pictureIndex. A profile
 * counts as the user's own when its pointer equals MyProfile, and only then does IsFinishLoad
 * advance.
 */
#include "services/Global.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"
#include "platform/ui/Graphic.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/DefaultPictures.h"
#include "services/ProfileJson.h"
#include "services/SocialLogin.h"

namespace rv {

namespace {

// The device's identifier: made once at random and kept in the stored preferences, so that it stays the
// same across starts (the server binds the signed-in account to it).
std::string DeviceIdentifier() {
    // Without stored preferences nothing can be looked up or kept, and each call makes a new
    // identifier.
    Prefs* p = Application::StoredPrefs();
    if (p) {
        std::string id = p->GetString("UniqueIdentifier");
        if (!id.empty()) return id;
    }
    std::random_device rd;
    std::string id;
    // Four numbers of eight hex digits give 32 characters. The padding keeps the length fixed, so
    // 0x2a becomes "0000002a", and the ninth byte of the buffer holds the terminator.
    for (int i = 0; i < 4; ++i) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", unsigned(rd()));
        id += buf;
    }
    if (p) p->SetString("UniqueIdentifier", id);
    return id;
}

void LoadMenuScene() {
    if (Application::instance) Application::instance->LoadScene("UIs");
}

// The decimal text of a float the way the server reads numbers: no exponent, no trailing zeros.
std::string DecimalText(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", double(v));
    std::string s = buf;
    // The decimal point stops the loop, so zeros of the whole part survive: 100 is printed as
    // "100.0000", shrinks to "100." and ends as "100"; 33.5 ends as "33.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00001 prints as "-0.0000" and is trimmed to "-0".
    return s == "-0" ? "0" : s;
}

// An empty id and the text "0" both mean that the profile has no social account.
bool NoSocialId(const std::string& fbId) {
    return fbId.empty() || fbId == "0";
}

}  // namespace

Global::Global() : instanceSlot_(this, Instance) {}

// ---- language ----------------------------------------------------------------------------------------

void Global::LoadLanguage(const std::string& name) {
    // Cleared first, so texts of the former language cannot linger. When the file is missing the
    // map stays empty and Text returns the bare ids.
    LanguageData.clear();
    const std::string resource = "Files/Languages/" + name;
    if (auto text = Resources::ReadText(resource, {".txt", ""}))
        LanguageData = ParseLanguageFile(*text, resource);
    else
        Log::Errorf("Language file ", resource, " not found");
    CurrentLanguage = name;
    if (Prefs* p = Application::StoredPrefs()) p->SetString("CurrentLanguage", name);
    // Without a text for it (no file yet) the built-in English message is better than the bare id.
    if (HasText("TID_FailedToConnect")) ConnectionFailedText = LanguageData["TID_FailedToConnect"];
}

// An unknown id comes back unchanged, so a caller has something to show in any case.
std::string Global::Text(const std::string& tid) {
    auto it = LanguageData.find(tid);
    return it == LanguageData.end() ? tid : it->second;
}

// Without stored preferences the three fields keep the values they have.
void Global::ReadStoredSettings() {
    Prefs* p = Application::StoredPrefs();
    if (!p) return;
    MusicValue = p->GetFloat("MusicValue", 1);
    SoundValue = p->GetFloat("SoundValue", 1);
    CurrentLanguage = p->GetString("CurrentLanguage", "English");
}

// ---- creation ----------------------------------------------------------------------------------------

void Global::Awake() {
    // Only an object without a parent is marked to survive scene loads; a child depends on its
    // parent for that.
    if (!gameObject()->parent()) GameObject::DontDestroyOnLoad(gameObject());
    // A card game is watched more than touched: the display stays awake while it runs.
    if (Application::instance) Application::instance->SetScreenSleep(false);
    UniqueIdentifier = DeviceIdentifier();
    // Has to run before LoadLanguage, which is given the CurrentLanguage read here.
    ReadStoredSettings();
    LoadLanguage(CurrentLanguage);
    // A new run starts signed out whatever the stored flag says: the device check decides.
    isLoggedIn_ = false;
    if (Prefs* p = Application::StoredPrefs()) p->SetInt("IsLoggedIn", 0);
    // These sprites must be set before a profile is fetched, since UpdateDefaultPicture and the
    // failed-download paths hand them out.
    boyAvatar = DefaultPictures::BoyAvatar();
    girlAvatar = DefaultPictures::GirlAvatar();
    defaultPic = DefaultPictures::DefaultPicture();
    SponsorImage = DefaultPictures::SponsorLogo();
    cardBack.sprite = Resources::GetSprite("CardBack");
    Log::Infof("DeviceId: ", UniqueIdentifier);
}

void Global::Start() {
    // At the first frame rather than on creation, so that the layer creating this object has installed its
    // realtime hooks by then.
    realtime->JoinRealtimeLobby();
    if (HasText("TID_FailedToConnect")) ConnectionFailedText = LanguageData["TID_FailedToConnect"];
    SocialLogin::Init();
}

// ---- sign-in state -----------------------------------------------------------------------------------

void Global::SetIsLoggedIn(bool value) {
    // The flag and its stored copy change first, and they change even when there is no Instance to
    // start or stop tasks on.
    isLoggedIn_ = value;
    if (Prefs* p = Application::StoredPrefs()) p->SetInt("IsLoggedIn", value ? 1 : 0);
    if (value) {
        if (!Instance) return;
        // MyProfile must already carry the user's id: the fetch and the heartbeat both send it.
        Instance->CallFetchProfileEvent(MyProfile);
        Instance->session->StartInvitationPoller();
        Instance->StartHeartbeat();
    } else if (Instance) {
        // The counter returns to zero so that the next sign-in counts its own load from the
        // beginning.
        Instance->IsFinishLoad = 0;
        Instance->StopHeartbeat();
        // Stops the fetches recorded by CallFetchProfileEvent that are still waiting, so that a
        // late reply to them is not applied after the sign-out.
        for (const TaskHandle& h : Instance->ownFetches_)
            Instance->StopCoroutine(h);
        Instance->ownFetches_.clear();
    }
}

void Global::LogOut() {
    // Comes first so that the heartbeat and the recorded fetches are stopped while MyProfile is
    // still the old user's.
    SetIsLoggedIn(false);
    // A new object instead of a cleared one: a coroutine that still holds the old pointer writes
    // into the old object and no longer matches MyProfile.
    MyProfile = std::make_shared<ProfileInfo>();
    ApiSession::Clear();
    if (SocialLogin::IsLoggedIn()) SocialLogin::LogOut();
}

// ---- profiles ----------------------------------------------------------------------------------------

void Global::CallReturnFunc() {
    Up(&Global::profileEvents).CallReturnFunc();
}

void Global::CallFetchProfileEvent(ProfilePtr profile, ProfileCallback onComplete, bool returnOrNot) {
    if (!profile) return;
    // Drops the handles of finished fetches, which would otherwise pile up over a long session.
    std::erase_if(ownFetches_, [](const TaskHandle& h) { return !h.Running(); });
    TaskHandle h =
        StartCoroutine(FetchProfile(std::move(profile), returnOrNot, std::move(onComplete)), "FetchProfile");
    // A fetch that has already ended when StartCoroutine returns needs no stopping later and is
    // not recorded.
    if (h.Running()) ownFetches_.push_back(h);
}

void Global::CallFetchOpponentProfile(ProfilePtr profile, ProfileCallback onComplete, bool returnOrNot) {
    if (!profile) return;
    StartCoroutine(FetchOpponent(std::move(profile), std::move(onComplete), returnOrNot), "FetchOpponent");
}

// Also called after a refused or failed fetch, so onComplete may receive a profile whose fields
// are unchanged. It runs before CallReturnFunc.
void Global::EndFetch(const ProfilePtr& profile, bool returnOrNot, const ProfileCallback& onComplete) {
    if (onComplete) onComplete(profile);
    if (returnOrNot) CallReturnFunc();
}

// For the user's own profile this advances IsFinishLoad by two; other profiles leave the counter
// alone but still get their achievements loaded.
void Global::FinishOwnLoad(const ProfilePtr& profile) {
    const bool mine = profile == MyProfile;
    if (mine) ++IsFinishLoad;
    Log::Info("Fetch Profile 13");
    if (mine) ++IsFinishLoad;
    if (NoSocialId(profile->fbId) && profile->pictureIndex == 4 && mine) {
        // Index 4 stands for the picture of the social account. Without such an account there is
        // none to load, so the profile falls back to index 0 and the change is sent to the server
        // without a popup.
        profile->pictureIndex = 0;
        UpdateDefaultPicture(*profile);  // the picture follows the index at once, not at the next fetch
        CallUpdateProfileEvent(MyProfile, true);
    }
    achievements->LoadAchievements(profile);
}

// Works in stages: request, check of the reply, copying of the fields, then the picture. Index 3
// is an uploaded picture, 4 the social one, and 0 to 2 are built in. A failed request or an error
// reply shows a message and still ends through EndFetch, so the caller hears back.
Task Global::FetchProfile(ProfilePtr profile, bool returnOrNot, ProfileCallback onComplete) {
    Log::Info("Fetched player profile");
    HttpResponse r = co_await Api::Get(ApiList::GetProfile + profile->userId);
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        Log::Infof("FetchProfile Network Error ", r.error.empty() ? "empty reply" : r.error);
        EndFetch(profile, returnOrNot, onComplete);
        co_return;
    }
    Log::Infof("Fetch Profile response: ", r.body);
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    const Api::Json* data = Api::Find(env, "UserData");
    if (Api::ErrorOf(env) || !data) {
        Api::ShowServerMessage();
        std::string message;
        if (const Api::Json* m = Api::Find(env, "Message")) message = Api::TextOf(*m).value_or("");
        Log::Infof("FetchProfile Server Error ", message);
        EndFetch(profile, returnOrNot, onComplete);
        co_return;
    }
    const Api::Json userData = *data;  // the reply object stays alive across the waits below anyway
    ApplyProfileData(*profile, userData, true, "[FetchProfile]");
    if (const Api::Json* pic = Api::Find(userData, "Picture"); pic && profile->pictureIndex == 3)
        co_await LoadPicture(Api::TextOf(*pic).value_or(""), profile);

    // Indexes 3 and 4 pass through untouched, so the picture just loaded is not overwritten.
    UpdateDefaultPicture(*profile);
    const bool mine = profile == MyProfile;
    if (mine) {
        if (const Api::Json* rewards = Api::Find(userData, "show_rewards")) {
            if (auto flag = Api::FlagOf(*rewards)) profileEvents->SetGoldCardRewardActive(*flag);
        }
    }
    // A user who signed up through the social network shows its picture unless another was chosen.
    if (!NoSocialId(profile->fbId) && profile->pictureIndex != 4 && profile->pictureIndex != 3 && mine) {
        // An index of 1, for example, becomes 4 here and is saved on the server silently, while an
        // uploaded picture with index 3 is kept.
        profile->pictureIndex = 4;
        CallUpdateProfileEvent(MyProfile, true);
    }

    if (profile->pictureIndex == 4 && profile->fbId != "0") {
        SpritePtr signedInPicture = profileEvents->SocialSignInPicture();
        if (signedInPicture) {
            profile->picture = signedInPicture;
            if (returnOrNot) {
                CallReturnFunc();
                // Cleared because the call has just been made; EndFetch would otherwise make it a
                // second time.
                returnOrNot = false;
            }
        } else {
            bool ready = SocialLogin::IsInitialized();
            // Waits at most ten seconds: waited takes the values 0, 2, 4, 6 and 8, with two
            // seconds each. If the login library is ready already, the loop is skipped.
            for (int waited = 0; !ready && waited < 10; waited += 2) {
                co_await WaitForSeconds(2);
                ready = SocialLogin::IsInitialized();
            }
            if (ready) {
                SocialLogin::ActivateApp();
                SocialLogin::RefreshCurrentAccessToken();
                // No result of the refresh is awaited, so a fixed pause gives it time before the
                // login state is read.
                co_await WaitForSeconds(3);
            }
            // The social picture load takes over: it calls onComplete and finishes the counting.
            if (SocialLogin::IsLoggedIn()) {
                StartCoroutine(LoadFBPicture({}, returnOrNot, profile, onComplete), "LoadFBPicture");
                if (returnOrNot) {
                    CallReturnFunc();
                    returnOrNot = false;
                }
            } else {
                Prefs* prefs = Application::StoredPrefs();
                // The login dialog is used only when preferences exist and hold no token yet;
                // otherwise the picture is requested directly.
                if (prefs && prefs->GetString("facebooktoken").empty()) {
                    // The login result is not looked at: the picture load starts either way and
                    // falls back to defaultPic when the request fails. The lambda copies the
                    // profile pointer, which keeps the object alive until the login answers.
                    SocialLogin::LogInWithReadPermissions(
                        {"public_profile", "email"}, [this, returnOrNot, profile, onComplete](const auto&) {
                            StartCoroutine(LoadFBPicture({}, returnOrNot, profile, onComplete),
                                           "LoadFBPicture");
                            if (auto token = SocialLogin::CurrentAccessToken();
                                token && Application::StoredPrefs()) {
                                Application::StoredPrefs()->SetString("facebooktoken", *token);
                                Application::StoredPrefs()->Save();
                            }
                        });
                } else {
                    StartCoroutine(LoadFBPicture({}, returnOrNot, profile, onComplete), "LoadFBPicture");
                }
                // On this path LoadFBPicture does the counting and runs the callbacks, so the two
                // closing calls below must not run as well.
                co_return;
            }
        }
    }
    FinishOwnLoad(profile);
    EndFetch(profile, returnOrNot, onComplete);
}

Task Global::LoadFBPicture(std::string, bool returnOrNot, ProfilePtr profile, ProfileCallback onComplete) {
    const std::string url = GetPictureUrl(profile->fbId);
    auto op = Api::GetImage(url);
    // The address can contain the access token, so only its redacted form goes to the log.
    Log::Infof("Send request: ", RedactUrl(url));
    HttpResponse r = co_await op;
    // A picture eight pixels wide or less counts as no picture and is replaced by the default,
    // just like a failed download.
    profile->picture = r.Succeeded() && r.picture && r.picture->width() > 8 ? r.picture : defaultPic;
    if (returnOrNot) CallReturnFunc();
    const bool mine = profile == MyProfile;
    // The first of two steps; the second comes after LoadAchievements has been called and
    // onComplete has run.
    if (mine) ++IsFinishLoad;
    if (NoSocialId(profile->fbId) && profile->pictureIndex == 4 && mine) {
        profile->pictureIndex = 0;
        CallUpdateProfileEvent(MyProfile, false);
    }
    achievements->LoadAchievements(profile);
    if (onComplete) onComplete(profile);
    if (mine) ++IsFinishLoad;
}

// Quieter than FetchProfile: it shows no message itself, and a failed request ends it without
// running either callback. An error reply leaves the fields as they were but still goes on to the
// callbacks.
Task Global::FetchOpponent(ProfilePtr profile, ProfileCallback onComplete, bool returnOrNot) {
    HttpResponse r = co_await Api::Get(ApiList::GetOpponentInfo + profile->userId + "/");
    if (Api::Failed(r)) co_return;
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    const Api::Json* error = Api::Find(env, "Error");
    const Api::Json* data = Api::Find(env, "UserData");
    // The error flag must be present and false; a reply without the flag is not applied.
    if (error && Api::BoolOf(*error) == false && data) {
        const Api::Json userData = *data;
        ApplyProfileData(*profile, userData, false, "[FetchOpponent]");
        achievements->LoadAchievements(profile);
        if (const Api::Json* pic = Api::Find(userData, "Picture"); pic && profile->pictureIndex == 3)
            co_await LoadPicture(Api::TextOf(*pic).value_or(""), profile);
        UpdateDefaultPicture(*profile);
        if (profile->pictureIndex == 4 && profile->fbId != "0") {
            HttpResponse p = co_await Api::GetImage(GetPictureUrl(profile->fbId));
            profile->picture = p.Succeeded() && p.picture && p.picture->width() > 8 ? p.picture : defaultPic;
        }
    }
    if (onComplete) {
        // The blacklist check finishes before onComplete, so the receiver can rely on its outcome.
        Task check = IsUserInBlackList(profile);
        co_await check;
        onComplete(profile);
    }
    if (returnOrNot) CallReturnFunc();
}

// Covers the built-in pictures only. Other indexes, such as 3 and 4, keep the picture that the
// loading coroutines have set.
void Global::UpdateDefaultPicture(ProfileInfo& profile) const {
    switch (profile.pictureIndex) {
        case 2:
            profile.picture = girlAvatar;
            break;
        case 1:
            profile.picture = boyAvatar;
            break;
        case 0:
            profile.picture = defaultPic;
            break;
        default:
            break;
    }
}

SpritePtr Global::PictureOrDefault(const SpritePtr& downloaded) const {
    return downloaded ? downloaded : defaultPic;
}

Task Global::LoadPicture(std::string url, ProfilePtr profile) {
    HttpResponse r = co_await Api::GetImage(url);
    // A failed download still sets a picture, which matters to AssignProfileIconTask, as it waits
    // until there is one.
    profile->picture = PictureOrDefault(r.Succeeded() ? r.picture : nullptr);
    if (!r.Succeeded()) Log::Infof("[LoadPicture] ", Api::PathOf(url), ": ", r.error);
}

std::string Global::GetPictureUrl(const std::string& fbId) {
    std::string token =
        Application::StoredPrefs() ? Application::StoredPrefs()->GetString("facebooktoken") : std::string();
    // The token is encoded because it becomes part of the query, where a character such as & would
    // cut it short. Without a token the address asks for the public picture.
    if (!token.empty())
        return SocialLogin::GraphHost + "/" + fbId + "/picture?type=large&access_token=" + UrlEncode(token);
    return SocialLogin::GraphHost + "/" + fbId + "/picture?type=large&return_ssl_resources=1";
}

void Global::AssignProfileIcon(ProfilePtr profile, Image* image) {
    if (!profile || !image) return;
    // The coroutine gets a reference to the object instead of the raw Image pointer, because the
    // image may be destroyed while the picture is still loading.
    StartCoroutine(AssignProfileIconTask(std::move(profile), ObjectRef(image->gameObject())),
                   "AssignProfileIcon");
}

Task Global::AssignProfileIconTask(ProfilePtr profile, ObjectRef imageObject) {
    // Looks every tenth of a second until some fetch has filled in the picture. There is no time
    // limit; the loop otherwise ends only when the image's object is gone.
    while (!profile->picture) {
        co_await WaitForSeconds(0.1);
        if (!imageObject) co_return;  // the seat panel went away first
    }
    if (GameObject* o = imageObject.get())
        if (auto* img = o->GetComponent<Image>()) img->SetSprite(profile->picture);
}

void Global::CallUpdateProfileEvent(ProfilePtr profile, bool skipMessage) {
    Log::Info("CallUpdateProfileEvent");
    if (!profile) return;
    StartCoroutine(UpdateProfile(std::move(profile), skipMessage), "UpdateProfile");
}

// With skipMessage set, the popups for a failed connection, a server error and success are all
// left out.
Task Global::UpdateProfile(ProfilePtr profile, bool skipMessage) {
    HttpForm form;
    form.AddField("UserId", profile->userId);
    // The profile keeps a fraction and the server gets a percentage: 0.25 is sent as "25".
    form.AddField("games_finished_percent", DecimalText(profile->finishedGamesPercentage * 100));
    form.AddField("Name", profile->name.empty() ? profile->userName : profile->name);
    form.AddField("Bio", profile->bio.empty() ? std::string("Bio") : profile->bio);
    form.AddField("PictureIndex", profile->pictureIndex);
    // Image data is sent only for an uploaded picture; for the other indexes the number alone
    // tells the server what to show.
    if (profile->picture && profile->pictureIndex == 3) {
        if (const auto& bmp = profile->picture->bitmap())
            form.AddBinaryData("Picture", ImageCodec::EncodeJpeg(*bmp), "Picture.jpg", "image/jpeg");
    }
    Log::Info("Updating profile");
    HttpResponse r = co_await Api::Post(ApiList::PostProfile, form);
    if (Api::Failed(r)) {
        if (!skipMessage) Api::ShowConnectionMessage();
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        std::string message;
        if (const Api::Json* m = Api::Find(env, "Message")) message = Api::TextOf(*m).value_or("");
        Log::Infof("Server Error: Profile Update Failed ", message);
        if (!skipMessage) Api::ShowMessage(Text("TID_ServerErrorProfileUpdateFailed"));
    } else {
        Log::Info("Profile Updated successfully");
        if (!skipMessage) Api::ShowMessage("Profile successfully Updated");
    }
}

void Global::UpdateAllProfiles() {
    if (!Instance) return;
    // The user's own seat is left out because the fetch of MyProfile below covers it.
    for (const ProfilePtr& p : Instance->lookups->SeatProfiles())
        if (p && p->userId != MyProfile->userId) Instance->CallFetchOpponentProfile(p);
    Instance->CallFetchProfileEvent(MyProfile);
}

void Global::SendFinalScore(std::string data) {
    StartCoroutine(SendFinalScoreTask(std::move(data)), "SendFinalScore");
}

Task Global::SendFinalScoreTask(std::string data) {
    HttpForm form;
    form.AddField("JsonData", data);
    HttpResponse r = co_await Api::Post(ApiList::SaveFinalScore, form);
    // The retry may run long after this coroutine has ended, so it owns a copy of the data and
    // looks up Instance again instead of capturing this.
    auto again = [data] {
        if (Instance) Instance->SendFinalScore(data);
    };
    if (Api::Failed(r)) {
        Api::ShowRetry(Text("TID_NetWorkErrorSendFinalScore"), again);
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    if (Api::ErrorOf(Api::Envelope(reply))) {
        Api::ShowRetry(Text("TID_ServerErrorSendFinalScore"), again);
        co_return;
    }
    // Reached only when the server has accepted the score, so the profiles are not fetched ahead
    // of it.
    UpdateAllProfiles();
}

void Global::CallPlayerEndsGameEvent(std::string userId, std::string roomId) {
    // Nothing is sent without a user id or while no address is set for this report.
    if (userId.empty() || ApiList::PlayerEndsGame.empty()) return;
    StartCoroutine(PlayerEndsGame(std::move(userId), std::move(roomId)), "PlayerEndsGame");
}

// The outcome only goes to the log; there is neither a popup nor a retry.
Task Global::PlayerEndsGame(std::string userId, std::string roomId) {
    HttpForm form;
    form.AddField("user_id", userId);
    form.AddField("room_id", roomId);
    HttpResponse reply = co_await Api::Post(ApiList::PlayerEndsGame, form);
    if (Api::Failed(reply))
        Log::Infof("End of the offline game not reported: ", Api::PathOf(ApiList::PlayerEndsGame));
    else
        Log::Infof("End of the offline game reported: ", Api::PathOf(ApiList::PlayerEndsGame));
}

// ---- presence ----------------------------------------------------------------------------------------

void Global::StartHeartbeat() {
    // Stopping the old one first keeps a single heartbeat running, however often sign-in and pause
    // events call this.
    StopHeartbeat();
    heartbeat_ = StartCoroutine(Heartbeat(), "Heartbeat");
}

void Global::StopHeartbeat() {
    if (heartbeat_.Running()) StopCoroutine(heartbeat_);
    heartbeat_ = {};
}

Task Global::Heartbeat() {
    for (;;) {
        // Reset for each cycle, so one request to restart skips just one pause.
        bool restartAtOnce = false;
        try {
            co_await HeartbeatCycle(restartAtOnce);
        } catch (const Api::ReplyError& e) {
            // One malformed reply ends this cycle, not the presence of the whole session.
            Log::Errorf("[Heartbeat] ", e.what());
        }
        // The ten seconds count from the end of a cycle, not from its start. The wait stands after
        // the handler because co_await is not allowed inside a catch block, and so a malformed
        // reply is followed by the pause too.
        if (!restartAtOnce) co_await WaitForSeconds(10);
    }
}

// The reference points into Heartbeat's frame, which stays alive because Heartbeat awaits this
// task.
Task Global::HeartbeatCycle(bool& restartAtOnce) {
    HttpForm form;
    form.AddField("UserId", MyProfile->userId);
    form.AddField("DeviceId", UniqueIdentifier);
    if (online->HasOnlineController()) {
        std::string room = online->SelectedRoomId();
        if (!room.empty()) form.AddField("RoomId", room);
    }
    auto op = Api::Post(ApiList::UpdateLastSeen, form);
    // Started by hand so that the request is under way before the banner is told of it; the
    // co_await below then only collects the answer.
    op.Start();
    banner->HittingAPI();
    HttpResponse r = co_await op;
    if (!r.Succeeded()) co_return;  // the banner shows by itself when no answer comes
    banner->GotAPIResponse();

    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        // After an error reply the next cycle follows without the ten-second pause.
        restartAtOnce = true;
        co_return;
    }
    if (const Api::Json* a = Api::Find(env, "IsAvailable"); a && Api::TextOf(*a) == "AlreadySignin") {
        // Signed in on another device: this one is signed out (and this task with it, once it waits).
        session->StopInvitationPoller();
        LogOut();
        Api::ShowMessage(Text("TID_AlredyLogin"), LoadMenuScene);
    }
    if (const Api::Json* t = Api::Find(env, "AutoTerminateTable"); t && Api::BoolOf(*t) == true) {
        // The flag has an effect only while the scene at index 2 of SceneList is active; elsewhere
        // it is ignored.
        if (Application::instance && Application::instance->activeScene() == SceneList[2]) {
            ApiUI::Clean();
            ApiUI* popup = ApiUI::ShowUI();
            popup->SetResponseMessage(Text("TID_AutoTerminateMsg"), false);
            // The popup cannot be dismissed, so this action is the way out: it resumes the
            // invitation poller and returns to the menu.
            popup->SetExitAction([] {
                Up(&Global::session).StartInvitationPoller();
                LoadMenuScene();
            });
            popup->SetIsRemovable(false);
            realtime->DestroyRealtimeConnection();
        }
    }
    // The login test also covers the branch above: after LogOut it is false, so the counts are not
    // applied to the new, empty profile.
    if (const Api::Json* counts = Api::Find(env, "UserAchievementData");
        counts && IsLoggedIn() && MyProfile->achievementLoaded) {
        if (!counts->is_array()) throw Api::ReplyError("\"UserAchievementData\" is not a list");
        // The result has twelve entries whatever the server sends: a list of three leaves nine
        // zeros, and entries past the twelfth are ignored. A value that is not an integer throws
        // before any count is handed on.
        std::vector<int> values(12, 0);
        for (size_t i = 0; i < counts->size() && i < values.size(); ++i) {
            auto v = Api::IntOf((*counts)[i]);
            if (!v) throw Api::ReplyError("\"UserAchievementData\" holds a value that is not an integer");
            values[i] = *v;
        }
        achievements->CheckForCompletedAchievements(values, MyProfile);
    }
}

void Global::OnApplicationPause(bool paused) {
    double now = Application::instance ? double(Application::instance->clock().NowUs()) / 1e6 : 0;
    if (paused) {
        // pauseTime has two meanings: the moment of pausing while paused, and the length of the
        // pause afterwards. Paused at 100 s and resumed at 160 s, it ends as 60, which is compared
        // with AutoKickTimeout.
        pauseTime = now;
    } else {
        pauseTime = now - pauseTime;
        if (pauseTime > AutoKickTimeout) {
            realtime->LeaveRoomLocally();
            LoadMenuScene();
        }
    }
    // Runs on pausing as well as on resuming, and begins a new cycle instead of waiting out the
    // rest of the old pause.
    if (IsLoggedIn()) StartHeartbeat();
}

// ---- table lookups -----------------------------------------------------------------------------------

ProfilePtr Global::GetPlayerAtSeat(int seatNo) {
    // Matches the seatNo field, not the position in the list; empty entries are skipped, and an
    // unoccupied seat gives nullptr.
    for (const ProfilePtr& p : Up(&Global::lookups).SeatProfiles())
        if (p && p->seatNo == seatNo) return p;
    return nullptr;
}

std::vector<ProfilePtr> Global::GetPlayers() {
    std::vector<ProfilePtr> out;
    // The result has four entries with the seat number as index, so callers must expect nullptr
    // for empty seats.
    for (int seat = 0; seat < 4; ++seat)
        out.push_back(GetPlayerAtSeat(seat));
    return out;
}

// Returns the position in the seat list, which need not equal the profile's seatNo, or -1 when the
// user is not there.
int Global::GetSlotIndexFromUserId(const std::string& userId) {
    auto seats = Up(&Global::lookups).SeatProfiles();
    for (size_t i = 0; i < seats.size(); ++i)
        if (seats[i] && seats[i]->userId == userId) return int(i);
    return -1;
}

}  // namespace rv
