/*
 * Routes each button of the main menu to its screen and reports most presses to two event services
 * first. The two ways into a game pass through the ads wrapper: the menu leaves a callback there,
 * asks for an ad, and goes on when the callback runs, or at once if there is no wrapper. Since
 * that callback may run much later, the lobby path holds the menu by a reference it checks, and
 * the offline path captures nothing and reads its state from globals.
 */
#include "screens/menu/MainMenuUI.h"

#include "ads_analytics/AdsManager.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "core/ScoreManager.h"
#include "platform/Browser.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/LogOutUI.h"
#include "screens/account/LoginUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/common/WaitingUI.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/lobby/CreateOrJoinTable.h"
#include "screens/lobby/GetRoomListUI.h"
#include "screens/menu/RateUsUI.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/MyProfileUI.h"
#include "screens/profile/StatsUI.h"
#include "services/ApiErrorUI.h"
#include "services/Global.h"
#include "services/GlobalHooks.h"

namespace rv {

namespace {
// First the short event, then the named one.
void Report(const std::string& shortEvent, const std::string& namedEvent) {
    EventReportManager::Send(shortEvent);
    GameAnalyticManager::Send(namedEvent);
}

// The offline start's entry in the ads wrapper's reward callbacks, while it is set.
int singlePlayerStartListener = 0;

}  // namespace

MainMenuUI* MainMenuUI::ShowUI() {
    MainMenuUI* ui = Screen<MainMenuUI>::ShowUI();
    if (ui::GetPrefInt("firstTime") == 0) {
        TutorialUI::ShowUI();
        // Stored as soon as the tutorial opens, not when it is finished, so a user who skips it
        // does not get it again at the next start.
        ui::SetPrefInt("firstTime", 1);
    }
    return ui;
}

void MainMenuUI::CallBackFun() {
    ShowUI();
}

// The screens on top go first and the sign-in screen beneath them goes last.
void MainMenuUI::CloseSignInScreens() {
    TransferOldAccountUI::Clean();
    ForgotPasswordUI::Clean();
    CreateNewAccountUI::Clean();
    LoginUI::Clean();
}

void MainMenuUI::LogOutSuccess() {
    Global::LogOut();
    LoginUI::ShowUI();
    // (The own profile screen, once it exists, closes here too.)
    Clean();
}

void MainMenuUI::Awake() {
    version = Widget<Label>("Version");
    ui::SetText(version, ui::VersionText());
}

void MainMenuUI::Start() {
    if (ScoreManager::AllowShowRateUs) {
        // The flag is used up before the prompt opens, so one grant shows the prompt once, however
        // often the menu is built again.
        ScoreManager::AllowShowRateUs = false;
        RateUsUI::ShowUI();
    }
}

void MainMenuUI::OnEnable() {
    Global::UnloadAssets();
    ScreenBase::OnEnable();
}

void MainMenuUI::OnBackButtonPressed() {
    QuitGamePopUpUI::ShowUI();
}

void MainMenuUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "SinglePlayer") {
        StartSinglePlayer();
    } else if (name == "MultiPlayer") {
        Report("Multiplayer", "View:Multilayer");
        EnterLobby();
    } else if (name == "QuickJoin") {
        Report("QuickJoin", "View:QuickJoin");
        Global::Up(&Global::session).StopInvitationPoller();
        WaitingUI::ShowUI();
    } else if (name == "Stats") {
        Report("Stats", "View:Stats");
        StatsUI::ShowUI();
        Close();
    } else if (name == "LogOut") {
        Report("Logout", "Account:Logout");
        LogOutUI::ShowUI();
    } else if (name == "Settings") {
        Report("Settings", "View:Settings");
        SettingsUI::ShowUI();
        Close();
    } else if (name == "Achievements") {
        Report("Achievements", "View:Achievements");
        // The menu closes below, so the achievements screen gets CallBackFun, which builds the
        // menu anew on return.
        MyAchievementsUI::ShowUI(&MainMenuUI::CallBackFun)->SetAchievementsUIValues(Global::MyProfile);
        Close();
    } else if (name == "Profile") {
        Report("Profile", "View:Profile");
        // No Close here: the menu stays open under the profile, as it does for "LogOut" and
        // "QuickJoin".
        MyProfileUI::ShowUI();
    } else if (name == "GoldCard") {
        Report("GoldCard", "View:GoldCard");
        GoldCardsUI::ShowUI();
        Close();
    }
}

// ---- online lobby ------------------------------------------------------------------------------------

void MainMenuUI::EnterLobby() {
    // The menu can be gone by the time the ad ends. The step therefore looks it up through the
    // reference and does nothing if the object or its component no longer exists.
    ObjectRef self(gameObject());
    auto step = [self] {
        if (auto* o = self.get())
            if (auto* m = o->GetComponent<MainMenuUI>()) m->ShowLobby();
    };
    if (AdsManager* ads = AdsManager::Instance) {
        // Set before the ad is asked for, so that the callback is in place however soon the ad
        // ends.
        ads->OnVideoWasEnd = step;
        ads->ShowMultiplayerAd();
    } else {
        step();
    }
}

void MainMenuUI::ShowLobby() {
    CreateOrJoinTable* lobby = CreateOrJoinTable::ShowUI();
    if (lobby->roomList()) lobby->roomList()->CallGetRoomList();
    // The step has done its work; left in place, it would run again at the end of a later ad.
    if (AdsManager::Instance) AdsManager::Instance->OnVideoWasEnd = nullptr;
    // A build below the minimum gets the update message over the lobby: with a minimum of 42,
    // build 41 sees it and build 42 does not.
    if (Global::Build < Global::MinimalRequirementBuild) {
        ObjectRef lobbyRef(lobby->gameObject());
        ApiErrorUI::ShowUI()->SetResponseMessage(
            Global::Text("TID_ForceUpdate"),
            [lobbyRef] {
                if (!Global::BuildURL.empty()) Browser::Open(Global::BuildURL);
                // The menu is shown anew, because the one that opened the lobby has closed by
                // then, and only after that is the lobby destroyed. With an empty BuildURL the
                // user just lands back in the menu.
                ShowUI();
                if (GameObject* l = lobbyRef.get()) GameObject::Destroy(l);
            },
            false);
    }
    Close();
}

// ---- offline game ------------------------------------------------------------------------------------

void MainMenuUI::StartSinglePlayer() {
    AdsManager* ads = AdsManager::Instance;
    // Hung on two events, the end of the video and the reward. Whichever comes first takes both
    // entries out, so that the other does not load the scene a second time.
    auto start = [] {
        if (AdsManager* a = AdsManager::Instance) {
            a->OnVideoWasEnd = nullptr;
            a->OnVideoWatch.RemoveListener(singlePlayerStartListener);
            singlePlayerStartListener = 0;
        }
        Global::Up(&Global::session).StopInvitationPoller();
        ui::LoadScene("SinglePlayer");
    };
    if (!ads) {
        start();
        return;
    }
    ads->OnVideoWasEnd = start;
    // A second press before the first ad has ended would otherwise leave two listeners; removing
    // the old one keeps at most one registered.
    ads->OnVideoWatch.RemoveListener(singlePlayerStartListener);
    singlePlayerStartListener = ads->OnVideoWatch.AddListener(start);
    ads->ShowMultiplayerAd();
}

}  // namespace rv
