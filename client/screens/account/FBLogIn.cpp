/*
 * Takes the user from a social-network session to a game session in three steps. CallFBLogin
 * obtains the SDK session, FetchData turns the SDK's profile reply into fbData and downloads the
 * picture, and CheckAccount asks the server what to do with that social id. Callers set
 * callBackFun and setOrReturn on the shared instance before CallFBLogin, because the later steps
 * read them from there. With setOrReturn false the run ends after the picture is placed in image,
 * and neither MyProfile nor the server is touched.
 */
#include "screens/account/FBLogIn.h"

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "screens/account/LoginUI.h"
#include "screens/account/UserNameUI.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/SocialLogin.h"

namespace rv {

void FBLogIn::Awake() {
    // The first component to wake keeps the role; a later one does not replace it, and OnDestroy
    // clears the pointer only for the component that holds it.
    if (!instance) instance = this;
}

// Null while there is no instance, no sign-in data yet, or data whose picture has not arrived.
SpritePtr FBLogIn::SignedInPicture() {
    return instance && instance->fbData ? instance->fbData->picture : SpritePtr();
}

void FBLogIn::Start() {
    if (!SocialLogin::IsInitialized()) SocialLogin::Init();
}

void FBLogIn::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void FBLogIn::CallFBLogin() {
    if (!SocialLogin::IsInitialized()) {
        // The user presses the button again once the SDK is ready.
        SocialLogin::Init();
        return;
    }
    // An SDK session that is still open skips the login dialog and goes straight to reading the
    // profile.
    if (SocialLogin::IsLoggedIn()) {
        StartCoroutine(FetchData(), "FetchData");
        return;
    }
    ObjectRef self(gameObject());
    SocialLogin::LogInWithReadPermissions({"public_profile", "email"},
                                          [self](const SocialLogin::LoginResult& r) {
                                              // The dialog can outlast this object, so the
                                              // component is looked up again through the reference
                                              // instead of capturing this.
                                              GameObject* o = self.get();
                                              FBLogIn* me = o ? o->GetComponent<FBLogIn>() : nullptr;
                                              if (!me) return;
                                              if (!r.error.empty()) {
                                                  Api::ShowMessage(ui::T("TID_LoginFailed"));
                                              } else if (r.cancelled) {
                                                  Api::ShowMessage(ui::T("TID_LoginCanceled"));
                                              } else if (SocialLogin::IsLoggedIn()) {
                                                  me->StartCoroutine(me->FetchData(), "FetchData");
                                              }
                                          });
}

Task FBLogIn::FetchData() {
    std::string graph = SocialLogin::GraphMe();
    Api::ShowBusy("TID_FetchingData");
    if (auto token = SocialLogin::CurrentAccessToken(); token && Application::instance) {
        Application::instance->prefs().SetString("facebooktoken", *token);
        Application::instance->prefs().Save();
    }
    auto me = Api::TryParseObject(graph);
    // Leaving before fbData is replaced keeps the data of an earlier run when the reply is
    // unreadable or empty.
    if (!me || me->empty()) co_return;
    // A fresh object, so a name or e-mail missing from this reply cannot be left over from an
    // earlier sign-in.
    fbData = std::make_shared<FbData>();
    fbData->fbId = Api::TextOf(Api::Require(*me, "id")).value_or("0");
    if (const Api::Json* n = Api::Find(*me, "first_name")) fbData->name = Api::TextOf(*n).value_or("");
    if (const Api::Json* e = Api::Find(*me, "email"); e && setOrReturn)
        fbData->emailId = Api::TextOf(*e).value_or("");
    // Without a picture the sign-in goes no further.
    if (!Api::Find(*me, "picture")) co_return;
    // The id becomes a path segment of the address, hence the encoding; the query asks for a 240
    // by 240 square.
    std::string url = SocialLogin::GraphHost + "/" + UrlEncode(fbData->fbId) +
                      "/picture?width=240&height=240&type=square&redirect=true";
    HttpResponse r = co_await Api::GetImage(url);
    // A successful answer is not enough: the body must also have been turned into a picture.
    // Otherwise the social session is dropped, so the next press starts with the login dialog
    // again.
    if (!r.Succeeded() || r.body.empty() || !r.picture) {
        SocialLogin::LogOut();
        LoginUI::ShowUI();
        co_return;
    }
    fbData->picture = r.picture;
    fbData->pictureIndex = 4;
    if (setOrReturn) {
        // MyProfile is filled before CheckAccount, which reads the social id from there and not
        // from fbData.
        ProfileInfo& p = *Global::MyProfile;
        p.emailId = fbData->emailId;
        p.fbId = fbData->fbId;
        p.name = fbData->name;
        p.picture = fbData->picture;
        p.pictureIndex = fbData->pictureIndex;
        co_await CheckAccount();
    }
    if (image) image->SetSprite(fbData->picture);
}

Task FBLogIn::CheckAccount() {
    Api::ShowBusy("TID_FetchingData");
    HttpForm form;
    form.AddField("FbId", Global::MyProfile->fbId);
    form.AddField("DeviceId", Global::UniqueIdentifier);
    // The server takes the social id from this token, never from the form alone.
    form.AddField("IdToken", SocialLogin::IdToken());
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(Api::Post(ApiList::PostCheckFbRegister, form), "CheckFbRegister ", &reply,
                                  LogOutOfFb);
    // Without a reply there is no status to act on, so the check ends here and MyProfile keeps the
    // social data.
    if (!reply) co_return;
    const Api::Json& env = Api::Envelope(*reply);
    Api::LogMessage("CheckFbRegister ", env);
    // Status 0 leads to choosing a user name, 1 refuses and signs out of the social network, and 2
    // is an existing account whose profile is loaded.
    switch (Api::RequireInt(env, "Status")) {
        case 0:
            ApiUI::Clean();
            UserNameUI::ShowUI();
            break;
        case 1:
            Api::ShowMessage(ui::T("TID_AlredyActive"), LogOutOfFb);
            break;
        case 2: {
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            if (Global::Instance) Global::Instance->CallFetchProfileEvent(Global::MyProfile);
            // A filled user name is the sign that the profile has arrived; callBackFun is handed
            // on only after that, so with LoadMenu the main menu does not open before the name is
            // there.
            co_await WaitUntil([] { return !Global::MyProfile->userName.empty(); });
            Api::ShowMessage(ui::T("TID_DataReceived"), callBackFun);
            break;
        }
        default:
            break;
    }
}

void FBLogIn::LoadMenu() {
    Global::SetIsLoggedIn(true);
    LoginUI::Clean();
    MainMenuUI::ShowUI();
}

// Static and free of instance state, so it can be passed as a plain callback to the server call
// and to the message popup.
void FBLogIn::LogOutOfFb() {
    SocialLogin::LogOut();
    LoginUI::ShowUI();
}

}  // namespace rv
