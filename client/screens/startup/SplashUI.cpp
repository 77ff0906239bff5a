/*
 * Runs start-up as a chain of coroutines: Start launches GetSettings, which on success launches
 * CheckSignIn, which launches ChangeScene, which loads "UIs". A failed request stops the chain in
 * ShowStartupError, which remembers the step so that Retry can run it again and the chain goes on
 * from there. loadOrNot holds the sign-in check during the language choice, and errorPop keeps
 * Update from raising the splash over an error. The rejoin of a running table is a separate path
 * that uses none of these steps.
 */
#include "screens/startup/SplashUI.h"

#include <nlohmann/json.hpp>

#include "online/RoomManager.h"
#include "platform/Log.h"
#include "platform/ui/Template.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

SplashUI* SplashUI::ShowUI(const std::string& loadingMessageTid, bool fetch) {
    // Must be read before the base ShowUI, which creates the missing screen. A destroyed instance
    // counts as none. The values set below have to be in place before Start, which reads
    // fetchInitialData and TID_Loading.
    bool creating = !instance || instance->gameObject()->destroyed();
    SplashUI* ui = Screen<SplashUI>::ShowUI();
    if (creating) {
        ui->fetchInitialData = fetch;
        ui->TID_Loading = loadingMessageTid;
        ui->loadingMessage = Global::Text(loadingMessageTid);
    }
    return ui;
}

void SplashUI::Awake() {
    loadingText = Widget<Label>("LoadingText");
    // Zero means that no choice has been made. The settings fetch still runs meanwhile; only
    // CheckSignIn waits until loadOrNot is true again.
    if (ui::GetPrefInt("LanguageSet") == 0) {
        LanguageSelectUI::ShowUI();
        loadOrNot = false;
        // Stored at once: a game closed during the choice does not ask again.
        ui::SetPrefInt("LanguageSet", 1);
    }
}

void SplashUI::Start() {
    // Looks the text up from its id again, because a splash instantiated directly from its
    // template, as in BuildStartScene, has not been through ShowUI and still holds the
    // untranslated default.
    loadingMessage = Global::Text(TID_Loading);
    if (fetchInitialData) CallGetSettingsEvent();
}

void SplashUI::OnEnable() {
    ScreenBase::OnEnable();
    // The previous scene's memory goes back before the next one loads.
    Global::UnloadAssets();
    animation_ = StartCoroutine(AnimateLoadingText(), "SplashLoadingText");
}

void SplashUI::OnDisable() {
    // Each OnEnable starts a new endless loop, so the old one has to end here or two would write
    // the label in turn.
    StopCoroutine(animation_);
    ScreenBase::OnDisable();
}

// errorPop stays true after a retry until the step succeeds, so the splash is not raised during
// the repeated request. Clearing pendingRetry_ is what keeps the retry from firing on every frame.
void SplashUI::Update() {
    // Above screens that are created behind it, except while the language choice or an error is open. Any
    // message counts, not only the splash's own: a failed profile fetch must not be hidden behind it.
    if (loadOrNot && !errorPop && !ApiErrorUI::IsShown()) ui::BringToFront(gameObject());
    // A start-up error closed without its "Ok" (the back key) still repeats its step: the splash has no
    // other way forward.
    if (errorPop && pendingRetry_ && !ApiErrorUI::IsShown()) Retry();
}

Task SplashUI::AnimateLoadingText() {
    // The dots go 1, 2, 3, 0 and round again, one step each half second: step 5 gives 5 % 4 = 1
    // dot.
    for (int step = 1;; ++step) {
        co_await WaitForSeconds(0.5);
        ui::SetText(loadingText, loadingMessage + std::string(size_t(step % 4), '.'));
    }
}

// ---- settings ----------------------------------------------------------------------------------------

void SplashUI::CallGetSettingsEvent() {
    StartCoroutine(GetSettings(), "GetSettings");
}

Task SplashUI::GetSettings() {
    HttpResponse r = co_await Api::Get(ApiList::GetSettings);
    if (Api::Failed(r)) {
        Log::Infof("GetSettings failed: ", r.error.empty() ? "empty reply" : r.error);
        ShowStartupError(Global::ConnectionFailedText, &SplashUI::CallGetSettingsEvent);
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    if (Api::ErrorOf(reply)) {
        Api::LogMessage("GetSettings ", reply);
        ShowStartupError(Api::ServerMessageText(), &SplashUI::CallGetSettingsEvent);
        co_return;
    }
    // Every value is read before any is stored, so a reply that lacks one changes nothing.
    int build = Api::RequireInt(reply, "Build");
    int timeSetting = Api::RequireInt(reply, "time_setting");
    int autoKick = Api::RequireInt(reply, "AutoKickTimeout");
    // An unusable value comes back as an empty optional and is turned into an exception, so that
    // it stops the function before the first store, just as a missing one does.
    std::optional<bool> effects = Api::BoolOf(Api::Require(reply, "show_effects"));
    if (!effects) throw Api::ReplyError("\"show_effects\" is not a boolean");
    std::optional<double> chance = Api::DecimalOf(Api::Require(reply, "collectibles_chance"));
    if (!chance) throw Api::ReplyError("\"collectibles_chance\" is not a number");

    Global::MinimalRequirementBuild = build;
    if (const Api::Json* url = Api::Find(reply, "UrlAndroid"))
        Global::BuildURL = Api::TextOf(*url).value_or("");
    // The sponsor is optional. Without an object that names a company, sponsorData keeps its
    // earlier content; with one, a missing website clears the old address instead of leaving it
    // beside the new name. The logo comes from Global, not from the reply.
    if (const Api::Json* sponsor = Api::Find(reply, "sponsor"); sponsor && sponsor->is_object()) {
        if (const Api::Json* company = Api::Find(*sponsor, "SponsorCompany")) {
            sponsorData.name = Api::TextOf(*company).value_or("");
            const Api::Json* site = Api::Find(*sponsor, "Website");
            sponsorData.website = site ? Api::TextOf(*site).value_or("") : "";
            sponsorData.logo = Global::Instance ? Global::Instance->SponsorImage : nullptr;
        }
    }
    Global::Timeout = timeSetting;
    Global::AutoKickTimeout = autoKick;
    Global::EffectEnabled = *effects;
    Global::PercentOfGoldCard = float(*chance);
    errorPop = false;
    CallCheckSignInEvent();
}

// ---- sign-in check -----------------------------------------------------------------------------------

void SplashUI::CallCheckSignInEvent() {
    StartCoroutine(CheckSignIn(), "CheckSignIn");
}

Task SplashUI::CheckSignIn() {
    if (!loadOrNot) co_await WaitUntil([this] { return loadOrNot; });
    HttpResponse r =
        co_await Api::Get(ApiList::CheckSignIn + "?DeviceId=" + ApiList::Query(Global::UniqueIdentifier));
    if (Api::Failed(r)) {
        Log::Infof("CheckSignIn failed: ", r.error.empty() ? "empty reply" : r.error);
        ShowStartupError(Global::ConnectionFailedText, &SplashUI::CallCheckSignInEvent);
        co_return;
    }
    Api::Json reply = Api::ParseObject(r.body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        Api::LogMessage("CheckSignIn ", env);
        ShowStartupError(Api::ServerMessageText(), &SplashUI::CallCheckSignInEvent);
        co_return;
    }
    std::string available = Api::RequireText(env, "IsAvailable");
    if (available == "True") {
        // The id is stored before the signed-in flag is set, so code that sees the flag also finds
        // the user.
        Global::MyProfile->userId = Api::RequireText(env, "UserId");
        Global::SetIsLoggedIn(true);
    } else if (available == "NotRegistered") {
        Global::SetIsLoggedIn(false);
    }
    // "AlreadySignin" and anything else leave the session as it is.
    errorPop = false;
    StartCoroutine(ChangeScene(), "ChangeScene");
}

// A signed-out user moves on at once. A signed-in one waits until the load count reaches 2, and
// also for as long as there is no Global.
Task SplashUI::ChangeScene() {
    if (Global::IsLoggedIn()) {
        // A later fetch may already have raised the count past 2 by the time this frame looks.
        co_await WaitUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; });
    }
    ui::LoadScene("UIs");
}

// ---- errors ------------------------------------------------------------------------------------------

void SplashUI::ShowStartupError(const std::string& text, void (SplashUI::*retry)()) {
    errorPop = true;
    pendingRetry_ = retry;
    // The popup can outlive the splash, so its callback holds an object reference instead of
    // `this` and does nothing once the splash is gone.
    ObjectRef self(gameObject());
    ApiErrorUI* popup = ApiErrorUI::ShowUI();
    popup->SetResponseMessage(
        text,
        [self] {
            if (auto* o = self.get())
                if (auto* s = o->GetComponent<SplashUI>()) s->Retry();
        },
        true);
}

void SplashUI::Retry() {
    // Taken and cleared before the call, because a step that fails again stores a new retry, which
    // clearing afterwards would erase. It also makes a second arrival, by "Ok" or by Update,
    // harmless.
    auto retry = pendingRetry_;
    pendingRetry_ = nullptr;
    if (retry) (this->*retry)();
}

// ---- rejoin ------------------------------------------------------------------------------------------

void SplashUI::LoadPrevGameData(const std::string& roomId) {
    StartCoroutine(LoadPrevGameDataTask(roomId), "LoadPrevGameData");
}

// The id is taken by value since the coroutine runs on after the caller's string may be gone. It
// polls every 0.3 seconds until the own user id is known.
Task SplashUI::LoadPrevGameDataTask(std::string roomId) {
    if (!Global::IsLoggedIn()) Global::SetIsLoggedIn(true);
    while (Global::MyProfile->userId.empty())
        co_await WaitForSeconds(0.3);
    if (RoomManager::Instance) {
        // The room is chosen before the waiting table is opened for it.
        RoomManager::SelectedRoom->RoomID = roomId;
        MainMenuUI::CloseSignInScreens();
        RoomManager::Instance->GotoWaitingTable();
    } else {
        Log::Errorf("Rejoin of table ", roomId, ": no table service in this scene; going to the main menu");
        MainMenuUI::ShowUI();
        MainMenuUI::CloseSignInScreens();
    }
    // Closed last on both paths, because this coroutine runs on the splash itself.
    Close();
}

}  // namespace rv
