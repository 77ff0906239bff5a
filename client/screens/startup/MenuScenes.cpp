/*
 * Registers the start and menu scenes with the application and supplies their builders, together
 * with the objects that outlive both. RegisterMenuScenes only stores things: screen classes, the
 * banner listener and two builder functions. The application runs a builder when it loads that
 * scene. Each builder first calls CreateLongLivedObjects, which creates the missing services and
 * then points their hooks at the screens' handlers, and after that makes the UI root and opens the
 * first screen. The services learn about the screens only through those hooks, so
 * InstallServiceHooks has to run after the objects it reads exist.
 */
#include "screens/startup/MenuScenes.h"

#include "ads_analytics/AdsManager.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/EventUploader.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/Application.h"
#include "platform/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Template.h"
#include "screens/GameScenes.h"
#include "screens/LocalizationUI.h"
#include "screens/ScreensHooks.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/FBLogIn.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/LogOutUI.h"
#include "screens/account/LoginUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/account/UserNameUI.h"
#include "screens/ads/HouseAdService.h"
#include "screens/art/CardArt.h"
#include "screens/audio/SoundController.h"
#include "screens/common/CardFan.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/InfoUI.h"
#include "screens/common/MenuArt.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/Sparkles.h"
#include "screens/common/WaitingUI.h"
#include "screens/friends/FriendScreens.h"
#include "screens/friends/InvitationFetchUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/lobby/TableScenes.h"
#include "screens/lobby/WaitingTableUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/CreditsUI.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "screens/menu/OpenHyperlinks.h"
#include "screens/menu/RateUsUI.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/profile/AchievementPopupUI.h"
#include "screens/profile/ProfileWidgets.h"
#include "screens/startup/NoNetwork.h"
#include "screens/startup/SplashUI.h"
#include "services/AchievementsAPI.h"
#include "services/ApiUI.h"
#include "services/AppleSignInManager.h"
#include "services/Global.h"
#include "services/GlobalHooks.h"
#include "services/NetworkHelper.h"

namespace rv {

namespace {

// The registrations are for the whole process, while RegisterMenuScenes runs once for each
// Application; the static flag turns every later call into a no-op.
void RegisterMenuTypesOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterApiScreens();
    RegisterLocalizationComponents();
    RegisterOpenHyperlinks();
    RegisterCardFan();
    RegisterMenuArt();
    RegisterSparkles();
    RegisterGoldCardScreens();
    RegisterScreen<SplashUI>("SplashUI");
    RegisterScreen<LanguageSelectUI>("LanguageSelectUI");
    RegisterScreen<WaitingUI>("WaitingUI");
    RegisterScreen<ConfirmPopupUI>("ConfirmPopupUI");
    RegisterScreen<InfoUI>("InfoUI");
    RegisterScreen<QuitGamePopUpUI>("QuitGamePopUpUI");
    RegisterScreen<LoginUI>("LoginUI");
    RegisterScreen<UserNameUI>("UserNameUI");
    RegisterScreen<CreateNewAccountUI>("CreateNewAccountUI");
    RegisterScreen<ForgotPasswordUI>("ForgotPasswordUI");
    RegisterScreen<TransferOldAccountUI>("TransferOldAccountUI");
    RegisterScreen<LogOutUI>("LogOutUI");
    RegisterScreen<DeleteUserPopup>("DeleteUserPopup");
    RegisterScreen<MainMenuUI>("MainMenuUI");
    RegisterScreen<SettingsUI>("SettingsUI");
    RegisterScreen<AboutUsUI>("AboutUsUI");
    RegisterScreen<CreditsUI>("CreditsUI");
    RegisterScreen<TutorialUI>("TutorialUI");
    RegisterScreen<NotAvailableUI>("NotAvailableUI");
    RegisterScreen<RateUsUI>("RateUsUI");
    RegisterProfileScreens();
    RegisterFriendScreens();
}

// Creates a new object on every call and has no check of its own, so callers test T's instance
// pointer first. The object is marked to survive scene changes before the component is attached.
template <class T>
T* MakeLongLived(const char* name) {
    GameObject* o = GameObject::Create(name);
    GameObject::DontDestroyOnLoad(o);
    return o->AddComponent<T>();
}

// What the menus do around a session.
class MenuSessionScreens : public SessionScreens {
public:
    // The sign-out reopens the sign-in screen a moment after it has reported; the report (and any other
    // popup) stays in front of it until the user has read it.
    void ShowLoginUI() override {
        // Read before ShowUI, which would make the answer true in every case. Only a newly opened
        // sign-in screen moves behind its siblings; one that is already open keeps its place. The
        // destroyed() test covers a screen that is gone again by the time ShowUI returns.
        bool fresh = !LoginUI::IsShown();
        LoginUI* login = LoginUI::ShowUI();
        if (fresh && !login->gameObject()->destroyed()) login->gameObject()->SetAsFirstSibling();
    }
    void ClearMainMenuWarning() override { MainMenuUI::IsShowWarning = false; }
    void StartInvitationPoller() override {
        // Without a poller the request is dropped, not remembered: a poller created later has to
        // be started by another call.
        if (InvitationFetchUI* poller = InvitationFetchUI::GetInstance()) poller->CallGetInvite();
    }
    void StopInvitationPoller() override {
        if (InvitationFetchUI* poller = InvitationFetchUI::GetInstance()) poller->StopGetInvite();
    }
};

// The own-profile fetch reuses the picture of this run's social-network sign-in and sets the reward flag of
// the gold-card screens; the waiting table counts the fetches of its players' profiles.
class MenuProfileEvents final : public ProfileEvents {
public:
    SpritePtr SocialSignInPicture() override { return FBLogIn::SignedInPicture(); }
    void SetGoldCardRewardActive(bool active) override { GoldCardsUI::IsRewardActive = active; }
    void CallReturnFunc() override { WaitingTableUI::DecreaseCounter(); }
};

// The screens' answers on the long-lived services objects.
void InstallServiceHooks(Global* global, NetworkHelper* helper) {
    // Static because the hooks receive plain addresses that are used across scene changes.
    // Repeated calls install the same two objects again, so no state is lost.
    static MenuSessionScreens session;
    static MenuProfileEvents profileEvents;
    if (global) {
        global->profileEvents.Install(&profileEvents);
        global->sound.Install(&ScreensHooks::Get());
        global->session.Install(&session);
        global->banner.Install(&NoNetworkBanner());
        if (AchievementsAPI::instance) global->achievements.Install(AchievementsAPI::instance);
    }
    // The network helper gets the same session object as Global, so a sign-out reported through
    // either one reaches the same screens.
    if (helper) helper->session.Install(&session);
}

// The services come before the splash, because its start-up sequence uses Global, for example the
// load count that ChangeScene waits for.
void BuildStartScene() {
    CreateLongLivedObjects();
    GameObject* root = CreateUIRoot();
    Templates::Instantiate(SplashUI::Resource, root);
}

void BuildMenuScene() {
    // Also when the game starts straight in this scene (ruvak --scene UIs).
    CreateLongLivedObjects();
    // Called here and not in BuildStartScene. The rejoin in SplashUI goes to the waiting table
    // only when RoomManager::Instance is set; otherwise it falls back to the main menu.
    CreateRoomManager();
    CreateUIRoot();
    LoginUI::ShowUI();
}

}  // namespace

// Runs at every build of either scene. The instance checks keep one object of each kind: going
// from "Start" to "UIs", the second call finds them and creates none of them again. The calls
// without a check here (RegisterArt, CreateFriendServices, SoundController::Create) are repeated
// each time and must stay repeatable.
void CreateLongLivedObjects() {
    // Has to precede the lookups of the avatar sprites by their art names, which happen only once,
    // when Global is created.
    art::RegisterArt();
    if (!Global::Instance) {
        Global* global = MakeLongLived<Global>("Global");
        // The screens' own drawings of the avatars and the default picture stand in for the plain ones of
        // the services layer, so that a chosen avatar looks the same everywhere.
        global->boyAvatar = Resources::GetSprite(art::kAvatarBoy);
        global->girlAvatar = Resources::GetSprite(art::kAvatarGirl);
        global->defaultPic = Resources::GetSprite(art::kAvatarDefault);
    }
    if (!NetworkHelper::instance) MakeLongLived<NetworkHelper>("NetworkHelper");
    CreateFriendServices(Global::Instance);
    // The popup view is handed over as an address and only at creation, so the object behind
    // View() must live as long as the service.
    if (!AchievementsAPI::instance)
        MakeLongLived<AchievementsAPI>("AchievementsAPI")->popupView = &AchievementPopupUI::View();
    if (!AppleSignInManager::Instance) MakeLongLived<AppleSignInManager>("AppleSignInManager");
    if (!FBLogIn::instance) MakeLongLived<FBLogIn>("FBLogIn");
    SoundController::Create();
    if (!GameAnalyticManager::instance) MakeLongLived<GameAnalyticManager>("GameAnalyticManager");
    if (!EventReportManager::Instance) MakeLongLived<EventReportManager>("EventReportManager");
    if (!EventUploader::Instance) MakeLongLived<EventUploader>("EventUploader");
    // Written out because MakeLongLived passes no constructor arguments. The unique_ptr hands the
    // ad service over to the manager.
    if (!AdsManager::Instance) {
        // The desktop has no ads network: the rewarded video is the game's own house ad.
        GameObject* o = GameObject::Create("AdsManager");
        GameObject::DontDestroyOnLoad(o);
        o->AddComponent<AdsManager>(std::make_unique<HouseAdService>());
    }
    // Last, since it reads AchievementsAPI::instance and the two pointers passed here. It runs
    // even when nothing was created and then repeats the same installation.
    InstallServiceHooks(Global::Instance, NetworkHelper::instance);
}

void RegisterMenuScenes(Application& app) {
    RegisterMenuTypesOnce();
    InstallNoNetworkBanner(app);
    // Scenes are loaded by these exact names: SplashUI asks for "UIs" when start-up is done, and
    // LoadMenuScene looks for "UIs" and falls back to "Start". Renaming one here means changing
    // those callers too.
    app.RegisterScene("Start", BuildStartScene);
    app.RegisterScene("UIs", BuildMenuScene);
}

}  // namespace rv
