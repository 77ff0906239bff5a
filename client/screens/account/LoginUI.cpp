/*
 * Routes every way into the game from the sign-in screen: user name and password, the social
 * network, Sign in with Apple, and the forms for new, old and forgotten accounts. A password
 * sign-in runs field checks, then SignIn, which reads the server's status and either rejoins a
 * table, opens the main menu or shows a refusal. The Apple path runs StartAppleCheck and
 * AppleCheck; when the server wants a nickname, the panel collects it, SetAppleNickname stores it
 * and the check runs again. Both paths share ShowRefusal and wait for Global's loading before the
 * menu appears.
 */
#include "screens/account/LoginUI.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ui/Widgets.h"
#include "screens/account/AppleUserNamePopup.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/FBLogIn.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/startup/SplashUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/AppleSignInManager.h"

namespace rv {

namespace {
bool IsBlank(char c) {
    // The cast matters for bytes above 127, as in UTF-8 names: std::isspace has undefined
    // behaviour for negative values other than EOF.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
// Cuts blanks at both ends and keeps inner ones: "  ann b " has size 8, begin stops at 2 and end
// at 7, giving "ann b". For text of blanks only, begin meets end and the result is empty.
std::string TrimBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
}  // namespace

// A missing field reads as an empty name, which CheckSignInFields rejects.
std::string TypedUserName(const InputField* field) {
    return field ? TrimBlanks(field->text()) : std::string();
}

// Keeps the note in step with the field while the user types. A user name of blanks alone counts
// as empty, but a password of blanks does not, since passwords are compared and sent exactly as
// typed. The listener keeps the bare label pointer, so the label must live as long as the field
// can report changes.
void WireEmptyNote(InputField* field, Label* note, const char* emptyTid, bool isUserName) {
    if (!field) return;
    std::string tid = emptyTid;
    field->onValueChanged.AddListener([note, tid, isUserName](const std::string& text) {
        bool empty = isUserName ? TrimBlanks(text).empty() : text.empty();
        ui::SetText(note, empty ? ui::T(tid) : std::string());
    });
}

// Stops at the first empty field, so one note is set at a time, user name first. Both notes are
// cleared only when both fields are filled, which also removes the notes of an earlier refusal.
// True guarantees that both field pointers are usable.
bool CheckSignInFields(InputField* userName, InputField* password, Label* userNameNote, Label* passwordNote) {
    if (!userName || !password) return false;
    if (TypedUserName(userName).empty()) {
        ui::SetText(userNameNote, ui::T("TID_UsernameEmpty"));
        return false;
    }
    if (password->text().empty()) {
        ui::SetText(passwordNote, ui::T("TID_PasswordEmpty"));
        return false;
    }
    ui::SetText(userNameNote, "");
    ui::SetText(passwordNote, "");
    return true;
}

LoginUI* LoginUI::ShowUI() {
    LoginUI* ui = Screen<LoginUI>::ShowUI();
    // Hidden on each showing, so the screen opens on the sign-in fields and not on a nickname
    // panel left over from before.
    if (ui->appleUserNamePopup) ui->appleUserNamePopup->Hide();
    return ui;
}

void LoginUI::Awake() {
    userNameInputFeild = Widget<InputField>("UserNameInput");
    passwordInputFeild = Widget<InputField>("PasswordInput");
    checkUserNameText = Widget<Label>("CheckUserNameText");
    checkPasswordText = Widget<Label>("CheckPasswordText");
    version = Widget<Label>("Version");
    appleSignInButton = Child("AppleSignIn");
    if (GameObject* panel = Child("AppleUserNamePopup")) {
        appleUserNamePopup = panel->GetComponent<AppleUserNamePopup>();
        // The panel may come without its component, so one is added here; later code needs to
        // check only for a missing panel.
        if (!appleUserNamePopup) appleUserNamePopup = panel->AddComponent<AppleUserNamePopup>();
    }
    // A user who is already signed in goes straight to the main menu, and the notes and listeners
    // below are not set up.
    if (Global::IsLoggedIn()) {
        MainMenuUI::ShowUI();
        Close();
        return;
    }
    ui::SetText(checkUserNameText, "");
    ui::SetText(checkPasswordText, "");
    ui::SetText(version, ui::VersionText());
    WireEmptyNote(userNameInputFeild, checkUserNameText, "TID_UsernameEmpty", true);
    WireEmptyNote(passwordInputFeild, checkPasswordText, "TID_PasswordEmpty");
}

void LoginUI::OnEnable() {
    Global::UnloadAssets();
    ScreenBase::OnEnable();
    // Sign in with Apple shows where a provider for it is configured.
    ui::SetActive(appleSignInButton, AppleSignInManager::IsSupported());
}

void LoginUI::OnBackButtonPressed() {
    // Back closes the nickname panel first; only a second press, with the panel hidden, offers to
    // quit.
    if (appleUserNamePopup && appleUserNamePopup->IsShown()) {
        appleUserNamePopup->Hide();
        return;
    }
    QuitGamePopUpUI::ShowUI();
}

void LoginUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    // Goes through the button handler so that Enter gets the same field checks as a press.
    if (fieldName == "Password" && Input::GetKeyDown(Key::Enter)) OnButtonPressed("SignIn");
}

void LoginUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "SignIn") {
        if (!CheckSignInFields(userNameInputFeild, passwordInputFeild, checkUserNameText, checkPasswordText))
            return;
        StartCoroutine(SignIn(TypedUserName(userNameInputFeild), passwordInputFeild->text()), "SignIn");
    } else if (name == "ConnectWithFacebook") {
        EventReportManager::Send("FacebookLogin");
        GameAnalyticManager::Send("Facebook:Login");
        if (!FBLogIn::instance) return;
        // Both must be set before the call, since the sign-in continues in later callbacks that
        // read them from the instance. True makes it fill MyProfile and ask the server instead of
        // only showing the picture.
        FBLogIn::instance->callBackFun = FBLogIn::LoadMenu;
        FBLogIn::instance->setOrReturn = true;
        FBLogIn::instance->CallFBLogin();
    } else if (name == "AppleSignIn") {
        OnAppleSignInClick();
    } else if (name == "AppleNicknameSubmit") {
        if (appleUserNamePopup) appleUserNamePopup->Submit();
    } else if (name == "AppleNicknameBack") {
        if (appleUserNamePopup) appleUserNamePopup->Hide();
    } else if (name == "CreateNewAccount") {
        EventReportManager::Send("NewAccount");
        GameAnalyticManager::Send("NewAccount:Create");
        CreateNewAccountUI::ShowUI();
        // The new-account form takes this screen's place, whereas the transfer and reminder forms
        // open while it stays.
        Close();
    } else if (name == "TransferOldAccount") {
        EventReportManager::Send("TransferOldAccount");
        GameAnalyticManager::Send("Account:Transfer");
        TransferOldAccountUI::ShowUI();
    } else if (name == "ForgotPassword") {
        EventReportManager::Send("ForgotPassword");
        GameAnalyticManager::Send("Account:ForgetPassword");
        ForgotPasswordUI::ShowUI();
    }
}

// Takes its strings by value because the coroutine goes on after the caller and its temporaries
// are gone.
Task LoginUI::SignIn(std::string userName, std::string password) {
    Global::MyProfile->userName = userName;
    HttpForm form;
    form.AddField("Username", userName);
    form.AddField("Password", password);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    ApiOperation call = Api::Post(ApiList::SignIn, form);
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(std::move(call), "SignIn ", &reply);
    if (!reply) co_return;
    const Api::Json& env = Api::Envelope(*reply);
    int status = Api::RequireInt(env, "Status");
    switch (status) {
        case 1: {
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            const Api::Json* room = Api::Find(env, "RoomId");
            std::string roomId = room ? Api::TextOf(*room).value_or("") : "";
            // A room id takes precedence over the menu: the splash screen loads that game, and
            // neither the loading wait nor the menu below runs.
            if (!roomId.empty()) {
                // Still seated at a running table: the rejoin marks the session signed in itself.
                SplashUI::ShowUI("TID_FetchingData", false)->LoadPrevGameData(roomId);
                break;
            }
            Global::SetIsLoggedIn(true);
            ApiUI::ShowUI()->SetResponseMessage(ui::T("TID_FetchingData"), true);
            // The menu waits until Global exists and its load counter has reached 2.
            co_await WaitUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; });
            ApiUI::Clean();
            MainMenuUI::ShowUI();
            Close();
            break;
        }
        default:
            ShowRefusal(status);
            break;
    }
}

// Returns whether the status was one it knows, so that a caller can fall back to a general
// message. Status 2 writes notes beside the two fields; 0, 3 and 4 open a message popup.
bool LoginUI::ShowRefusal(int status) {
    switch (status) {
        case 0:
            Api::ShowMessage(ui::T("TID_AdminDisable"));
            return true;
        case 2:
            ui::SetText(checkUserNameText, ui::T("TID_CheckUserName"));
            ui::SetText(checkPasswordText, ui::T("TID_CheckPassword"));
            return true;
        case 3:
            Api::ShowMessage(ui::T("TID_AlredyLogin"));
            return true;
        case 4:
            Api::ShowMessage(ui::T("TID_AlreadySignedIn") + "\n" + ui::T("TID_LogOutAndTry"));
            return true;
        default:
            return false;
    }
}

void LoginUI::OnAppleSignInClick() {
    Log::Info("Apple Sign in click");
    if (!AppleSignInManager::Instance) return;
    ObjectRef self(gameObject());
    // The Apple dialog may return after this screen has been destroyed, so the screen is found
    // again and the answer is dropped if it is gone.
    AppleSignInManager::Instance->SignInWithApple([self](const AppleSignInResponse& r) {
        GameObject* o = self.get();
        LoginUI* login = o ? o->GetComponent<LoginUI>() : nullptr;
        if (!login) return;
        if (!r.Result) {
            Api::ShowConnectionMessage();
            return;
        }
        login->StartAppleCheck(r);
    });
}

void LoginUI::StartAppleCheck(const AppleSignInResponse& response) {
    // A new check replaces a running one.
    StopCoroutine(appleCheck_);
    // The response is copied into shared ownership because the caller's reference ends with its
    // callback, while the check and a later nickname step still need the token.
    appleCheck_ =
        StartCoroutine(AppleCheck(std::make_shared<const AppleSignInResponse>(response)), "AppleCheck");
}

namespace {

// Starts out as a failure: code -1 is not known to ShowRefusal, so a reply that fills in nothing
// ends in the general server message.
struct AppleOutcome {
    LoginUI::AppleSignResponseType type = LoginUI::AppleSignResponseType::InternalError;
    int code = -1;
    std::string userId, roomId, location;
};

// Sorts the reply by shape. A top-level Status of 1 with both UserId and RoomId is Complete;
// another status is kept in code, so {"Status":2} gives InternalError with code 2. Without a
// top-level Status, an error object with Status 11 and a location means that a user name is
// missing. A failed call or unreadable body keeps the defaults.
AppleOutcome ReadAppleReply(const HttpResponse& r) {
    AppleOutcome out;
    if (Api::Failed(r)) return out;
    auto reply = Api::TryParseObject(r.body);
    if (!reply) return out;
    if (const Api::Json* status = Api::Find(*reply, "Status")) {
        auto s = Api::IntOf(*status);
        if (!s) return out;
        const Api::Json* user = Api::Find(*reply, "UserId");
        const Api::Json* room = Api::Find(*reply, "RoomId");
        if (*s == 1 && user && room) {
            out.type = LoginUI::AppleSignResponseType::Complete;
            out.userId = Api::TextOf(*user).value_or("");
            out.roomId = Api::TextOf(*room).value_or("");
        } else {
            // Also reached by status 1 when UserId or RoomId is absent; code is then 1, which
            // ShowRefusal does not know.
            out.code = *s;
        }
        return out;
    }
    if (const Api::Json* error = Api::Find(*reply, "error"); error && error->is_object()) {
        const Api::Json* status = Api::Find(*error, "Status");
        const Api::Json* location = Api::Find(*error, "location");
        if (status && Api::IntOf(*status) == 11 && location) {
            out.type = LoginUI::AppleSignResponseType::UserNameMissing;
            out.location = Api::TextOf(*location).value_or("");
        }
    }
    return out;
}

// Text for the log only; the return after the switch covers a value outside the enumeration.
const char* Name(LoginUI::AppleSignResponseType t) {
    switch (t) {
        case LoginUI::AppleSignResponseType::None:
            return "None";
        case LoginUI::AppleSignResponseType::UserNameMissing:
            return "UserNameMissing";
        case LoginUI::AppleSignResponseType::Complete:
            return "Complete";
        case LoginUI::AppleSignResponseType::InternalError:
            return "InternalError";
    }
    return "None";
}

}  // namespace

Task LoginUI::AppleCheck(std::shared_ptr<const AppleSignInResponse> response) {
    Api::ShowBusy("TID_FetchingData");
    // Lets the frame with the busy popup finish before the request is built.
    co_await EndOfFrame();
    HttpForm form;
    form.AddField("identity_token", response->IdentityToken);
    form.AddField("device_id", Global::UniqueIdentifier);
    HttpResponse r = co_await Api::Post(ApiList::GetAppleUserSignIn, form);
    AppleOutcome out = ReadAppleReply(r);
    Log::Infof("Apple Sign in ", Name(out.type), " ");
    switch (out.type) {
        case AppleSignResponseType::Complete:
            // The id goes into MyProfile first because the achievements and the profile fetch
            // below are both given that profile.
            Global::MyProfile->userId = out.userId;
            Global::SetIsLoggedIn(true);
            ApiUI::ShowUI()->SetResponseMessage(ui::T("TID_FetchingData"), true);
            Global::Up(&Global::achievements).LoadAchievements(Global::MyProfile);
            co_await WaitUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; });
            ApiUI::Clean();
            MainMenuUI::ShowUI();
            Log::Infof("Complete apple login ", out.userId, " Start Fetch data");
            if (Global::Instance) Global::Instance->CallFetchProfileEvent(Global::MyProfile);
            Close();
            break;
        case AppleSignResponseType::UserNameMissing: {
            Log::Info("Missing user name");
            ApiUI::Clean();
            if (!appleUserNamePopup) break;
            ObjectRef self(gameObject());
            // Runs when the user submits a name, long after this coroutine has ended, so it owns
            // copies of the location and the shared response.
            appleUserNamePopup->Show([self, response, location = out.location](const std::string& name) {
                GameObject* o = self.get();
                if (LoginUI* login = o ? o->GetComponent<LoginUI>() : nullptr)
                    login->StartCoroutine(login->SetAppleNickname(response, location, name), "AppleNickname");
            });
            break;
        }
        case AppleSignResponseType::InternalError:
        case AppleSignResponseType::None:
            // The notes of code 2 say it all; the busy popup would otherwise stay.
            if (out.code == 2) ApiUI::Clean();
            // Codes 0, 2, 3 and 4 are explained by ShowRefusal; others, such as -1 after a failed
            // call, get the standard message, and the reply is logged if it can be parsed.
            if (!ShowRefusal(out.code)) {
                Log::Info("InternalError");
                if (auto reply = Api::TryParseObject(r.body)) Api::LogMessage("Apple Sign in ", *reply);
                Api::ShowServerMessage();
            }
            break;
    }
}

// Sends the chosen name to the address derived from location, as {"user":{"nickname":"Ann"}} for
// "Ann". It does not sign in by itself: success only leads to a new check.
Task LoginUI::SetAppleNickname(std::shared_ptr<const AppleSignInResponse> response, std::string location,
                               std::string nickname) {
    ApiUI::Clean();
    co_await EndOfFrame();
    nlohmann::json body = {{"user", {{"nickname", nickname}}}};
    HttpResponse r = co_await Api::PutJson(ApiList::SetAppleUserNameBeforeSignIn(location), body.dump());
    if (!r.Succeeded()) {
        Api::ShowServerMessage();
        co_return;
    }
    // Repeats the check with the same Apple response, now that the server has a nickname. This
    // coroutine is not the one held in appleCheck_, so the stop in StartAppleCheck does not hit
    // it.
    StartAppleCheck(*response);
}

}  // namespace rv
