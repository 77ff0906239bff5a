// The game-wide state object: the server's settings, the device identifier, the sign-in state, the
// signed-in user's profile, the volumes, the loaded language table and the stand-in pictures. Its tasks
// fetch and send profiles, send final scores and keep the presence heartbeat going. One instance lives from
// the start scene to the end of the process. Main thread only.
//
// Calls into the layers above (screens, online play) go through the interfaces of services/GlobalHooks.h,
// installed on this object by whoever creates it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ProfileInfo.h"
#include "platform/GameObject.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"
#include "services/GlobalHooks.h"
#include "services/Language.h"

namespace rv {

class Image;

// A picture with the address it came from.
struct SpriteHolder {
    std::string Url;
    SpritePtr sprite;
};

class Global : public Component {
public:
    using ProfileCallback = std::function<void(const ProfilePtr&)>;

    // The live instance (set when created, cleared when destroyed).
    static inline Global* Instance = nullptr;

    // The application's version; the sign-in screen shows "v" + Version + "." + Build.
    static inline std::string Version = "2.3.7";
    static inline int Build = 119;

    // Filled by the server's settings reply at start-up.
    static inline int MinimalRequirementBuild = 0;
    static inline std::string BuildURL;
    static inline int Timeout = 45;
    static inline int AutoKickTimeout = 45;
    static inline bool EffectEnabled = false;
    static inline float PercentOfGoldCard = 0.5f;

    // Volumes (0 or 1), kept in the stored preferences under the same names.
    static inline float MusicValue = 1;
    static inline float SoundValue = 1;

    // The device's unique identifier, read once when Global is created; "DeviceId" of the sign-in,
    // heartbeat and sign-out requests.
    static inline std::string UniqueIdentifier;
    // The signed-in user's profile; a fresh empty record at start and after sign-out. Tasks that work on a
    // profile hold it, so replacing this record never pulls it from under them.
    static inline ProfilePtr MyProfile = std::make_shared<ProfileInfo>();

    // The loaded language table and its name.
    static inline LanguageTable LanguageData;
    static inline std::string CurrentLanguage = "English";
    // The connection message; replaced by the text of "TID_FailedToConnect" whenever a language loads.
    static inline std::string ConnectionFailedText =
        "Failed to connect to server. Please check your connection and try again.";

    // The stored-preference key of the card theme.
    static constexpr const char* CARD_THEME = "CARD_THEME";
    // The application's scenes in order; the online game scene is at position 2.
    static inline const std::vector<std::string> SceneList = {"Start", "UIs", "Scene1", "SinglePlayer"};

    // ---- language -------------------------------------------------------------------------------------

    // Replaces the language table with the file "Files/Languages/<name>" (an empty table when there is no
    // such file), remembers the choice in the stored preferences and refreshes ConnectionFailedText.
    static void LoadLanguage(const std::string& name);
    // The text of `tid` in the loaded language; the id itself when the table lacks it, so that a missing
    // line shows up on screen as its id instead of an empty label.
    static std::string Text(const std::string& tid);
    static bool HasText(const std::string& tid) { return LanguageData.count(tid) > 0; }
    // Reads the volumes and the language from the stored preferences (default 1, 1, "English").
    static void ReadStoredSettings();

    // ---- sign-in state --------------------------------------------------------------------------------

    static bool IsLoggedIn() { return isLoggedIn_; }
    // Signing in (true) starts the own-profile fetch, the invitation poller and the presence heartbeat;
    // signing out (false) resets IsFinishLoad and stops the heartbeat.
    static void SetIsLoggedIn(bool value);
    // Signed out, an empty profile, the session token dropped, the social network signed out.
    static void LogOut();

    // ---- per instance ---------------------------------------------------------------------------------

    // Pictures for picture indexes 1, 2 and 0 (and failed downloads), and the sponsor's logo.
    SpritePtr boyAvatar, girlAvatar, defaultPic, SponsorImage;
    SpriteHolder cardBack;
    // Progress of the own-profile load: 0 → 1 → 2 over one successful fetch; waiting screens act on 2.
    int IsFinishLoad = 0;
    // Clock seconds when the application was paused; after the resume, the pause's length.
    double pauseTime = 0;

    // ---- calls up to the screens and the online layer, installed by the layer that creates this object
    Hook<SoundHooks> sound;  // the button click of the services' popups
    Hook<SessionScreens> session;
    Hook<ConnectionBanner> banner;
    Hook<ProfileEvents> profileEvents;
    Hook<AchievementHooks> achievements;
    Hook<TableLookups> lookups;
    Hook<RealtimeHooks> realtime;
    Hook<OnlineState> online;
    // What the live instance has installed in `slot`, or the interface's defaults when there is no instance
    // (for the class-wide operations and the popups).
    template <class I>
    static I& Up(Hook<I> Global::*slot) {
        static const Hook<I> none;
        return Instance ? *(Instance->*slot) : *none;
    }

    Global();
    void Awake() override;
    void Start() override;

    // ---- profiles -------------------------------------------------------------------------------------

    // Fetches a user's full profile (the signed-in user's, as a rule). `returnOrNot`: tell the waiting
    // table once that one profile finished.
    void CallFetchProfileEvent(ProfilePtr profile, ProfileCallback onComplete = {}, bool returnOrNot = false);
    Task FetchProfile(ProfilePtr profile, bool returnOrNot, ProfileCallback onComplete);
    // Fetches another user's profile; a transport failure ends it silently.
    void CallFetchOpponentProfile(ProfilePtr profile, ProfileCallback onComplete = {},
                                  bool returnOrNot = false);
    Task FetchOpponent(ProfilePtr profile, ProfileCallback onComplete, bool returnOrNot);
    // Picture indexes 2, 1 and 0 show the girl avatar, the boy avatar and the default picture.
    void UpdateDefaultPicture(ProfileInfo& profile) const;
    // Downloads `url` into the profile's picture (the default picture when that fails).
    Task LoadPicture(std::string url, ProfilePtr profile);
    // Loads the social-network picture of profile->fbId; `accessToken` is not used.
    Task LoadFBPicture(std::string accessToken, bool returnOrNot, ProfilePtr profile,
                       ProfileCallback onComplete);
    // The social network's picture address of a user.
    static std::string GetPictureUrl(const std::string& fbId);
    // Shows the profile's picture in `image` once it exists (checked every 0.1 s).
    void AssignProfileIcon(ProfilePtr profile, Image* image);
    // Sends the user's editable fields (and an uploaded picture).
    void CallUpdateProfileEvent(ProfilePtr profile, bool skipMessage);
    Task UpdateProfile(ProfilePtr profile, bool skipMessage);
    // Fetches every seated user of the selected table other than the signed-in one, then MyProfile.
    static void UpdateAllProfiles();
    // Sends the results of a finished online game; the error popups' "Ok" sends them again.
    void SendFinalScore(std::string data);
    // Reports the end of an offline game for a signed-in user (nothing without one). The reply tells the
    // game nothing it needs, so its outcome is only logged: no message appears over whatever screen the
    // player has gone on to by the time it comes.
    void CallPlayerEndsGameEvent(std::string userId, std::string roomId);
    // Tells the waiting table that one profile finished.
    static void CallReturnFunc();

    // ---- gold cards (GlobalGoldCards.cpp) --------------------------------------------------------------

    // The own collection as a list, one entry per card in the map's order; an absent collection becomes an
    // empty one.
    static std::vector<GoldCard> GetListGoldenCards();
    // Uploads one won gold card. Failures are only logged: the local count stays raised.
    void SaveCard(const std::string& cardName);
    // The stored card theme: 1 gold cards (the default), 0 the classic faces.
    static int GetCardTheme();
    static void SetCardTheme(int themeID);
    // Asks the server whether a reward period runs; `onComplete` runs after an answer. A failed request
    // changes nothing.
    void InitRewardStatus(std::function<void()> onComplete = {});
    // Asks the server to start a reward period; it answers the end it fixed, which is stored. `onComplete`
    // runs after that. A failed or refused request changes nothing.
    void SetReward(std::function<void()> onComplete = {});

    // ---- the blacklist (GlobalBlacklist.cpp) -----------------------------------------------------------

    // Asks whether the signed-in user has blocked `profile`'s user and sets its IsBlocked; an answer that
    // does not say leaves it as it was. Awaited by the other-user profile fetch.
    Task IsUserInBlackList(ProfilePtr profile);
    // Block and unblock; `onComplete` receives whether the request went through. No message is shown: the
    // caller shows its own.
    void SendBlockUser(const std::string& userId, std::function<void(bool)> onComplete);
    void SendUnblockUser(const std::string& userId, std::function<void(bool)> onComplete);

    // ---- presence -------------------------------------------------------------------------------------

    // Stops a running heartbeat and starts a new one whose first request goes out at once.
    void StartHeartbeat();
    void StopHeartbeat();
    bool HeartbeatRunning() const { return heartbeat_.Running(); }
    // The application was paused (true) or resumed (false). A pause longer than AutoKickTimeout takes the
    // user off the table and back to the menu scene.
    void OnApplicationPause(bool paused) override;

    // ---- table lookups --------------------------------------------------------------------------------

    // The profile of the first seat whose profile has `seatNo`, or none.
    static ProfilePtr GetPlayerAtSeat(int seatNo);
    // GetPlayerAtSeat(0) .. GetPlayerAtSeat(3).
    static std::vector<ProfilePtr> GetPlayers();
    // The position in the selected table's seat list of the first seat whose profile has `userId`; -1 when
    // there is none. (The seat records belong to the online layer, which maps the position to its seat.)
    static int GetSlotIndexFromUserId(const std::string& userId);

    // Nothing is cached here that could be released: pictures go when their last holder lets go.
    static void UnloadAssets() {}

private:
    Task SaveCardTask(std::string cardName);
    Task RewardStatusTask(std::function<void()> onComplete);
    Task SetRewardTask(std::function<void()> onComplete);
    static std::string RewardAddress();

    Task SendBlockUserCoroutine(std::string userId, bool block, std::function<void(bool)> onComplete);
    Task Heartbeat();
    Task HeartbeatCycle(bool& restartAtOnce);
    Task SendFinalScoreTask(std::string data);
    Task PlayerEndsGame(std::string userId, std::string roomId);
    Task AssignProfileIconTask(ProfilePtr profile, ObjectRef image);
    void FinishOwnLoad(const ProfilePtr& profile);
    void EndFetch(const ProfilePtr& profile, bool returnOrNot, const ProfileCallback& onComplete);
    SpritePtr PictureOrDefault(const SpritePtr& downloaded) const;

    static inline bool isLoggedIn_ = false;
    TaskHandle heartbeat_;
    // Fetches of the signed-in user's own profile still running; signing out ends them, so that a reply
    // that comes back after the session ended shows no message.
    std::vector<TaskHandle> ownFetches_;
    ClassInstance<Global> instanceSlot_;
};

}  // namespace rv
