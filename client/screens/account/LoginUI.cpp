#include "screens/account/LoginUI.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ui/Widgets.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "screens/startup/SplashUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"

namespace rv {

namespace {
bool IsBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
std::string TrimBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
}  // namespace

std::string TypedUserName(const InputField* field) {
    return field ? TrimBlanks(field->text()) : std::string();
}

void WireEmptyNote(InputField* field, Label* note, const char* emptyTid, bool isUserName) {
    if (!field) return;
    std::string tid = emptyTid;
    field->onValueChanged.AddListener([note, tid, isUserName](const std::string& text) {
        bool empty = isUserName ? TrimBlanks(text).empty() : text.empty();
        ui::SetText(note, empty ? ui::T(tid) : std::string());
    });
}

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
    ui::SetActive(ui->appleUserNamePopup, false);
    return ui;
}

void LoginUI::Awake() {
    userNameInputFeild = Widget<InputField>("UserNameInput");
    passwordInputFeild = Widget<InputField>("PasswordInput");
    checkUserNameText = Widget<Label>("CheckUserNameText");
    checkPasswordText = Widget<Label>("CheckPasswordText");
    version = Widget<Label>("Version");
    appleSignInButton = Child("AppleSignIn");
    appleUserNamePopup = Child("AppleUserNamePopup");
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
    // Sign in with Apple is for the other platform's builds.
    ui::SetActive(appleSignInButton, false);
}

void LoginUI::OnBackButtonPressed() {
    QuitGamePopUpUI::ShowUI();
}

void LoginUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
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
        // The social-network sign-in comes with its own issue.
        NotAvailableUI::ShowUI("TID_LoginFacebook", nullptr);
    } else if (name == "CreateNewAccount") {
        EventReportManager::Send("NewAccount");
        GameAnalyticManager::Send("NewAccount:Create");
        CreateNewAccountUI::ShowUI();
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
    switch (Api::RequireInt(env, "Status")) {
        case 0:
            Api::ShowMessage(ui::T("TID_AdminDisable"));
            break;
        case 1: {
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            const Api::Json* room = Api::Find(env, "RoomId");
            std::string roomId = room ? Api::TextOf(*room).value_or("") : "";
            if (!roomId.empty()) {
                // Still seated at a running table: the rejoin marks the session signed in itself.
                SplashUI::ShowUI("TID_FetchingData", false)->LoadPrevGameData(roomId);
                break;
            }
            Global::SetIsLoggedIn(true);
            ApiUI::ShowUI()->SetResponseMessage(ui::T("TID_FetchingData"), true);
            co_await WaitUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; });
            ApiUI::Clean();
            MainMenuUI::ShowUI();
            Close();
            break;
        }
        case 2:
            ui::SetText(checkUserNameText, ui::T("TID_CheckUserName"));
            ui::SetText(checkPasswordText, ui::T("TID_CheckPassword"));
            break;
        case 3:
            Api::ShowMessage(ui::T("TID_AlredyLogin"));
            break;
        case 4:
            Api::ShowMessage(ui::T("TID_AlreadySignedIn") + "\n" + ui::T("TID_LogOutAndTry"));
            break;
        default:
            break;
    }
}

}  // namespace rv
