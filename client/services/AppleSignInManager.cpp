/*
 * Runs one sign-in at a time from settings in the preferences and answers through a callback. A
 * request reads the settings anew, starts a flow kept in flow_, and the flow's handler releases
 * it, stores the user's subject when the sign-in was granted, and builds the response. IsSupported
 * and SignInWithApple test the same configuration, so equal settings give equal answers.
 */
#include "services/AppleSignInManager.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace rv {
namespace {

OidcClientConfig AppleConfig() {
    OidcClientConfig c;
    if (!Application::instance) return c;
    c.issuer = Application::instance->prefs().GetString("AppleIssuer");
    c.clientId = Application::instance->prefs().GetString("AppleClientId");
    c.scope = "openid name email";
    return c;
}

}  // namespace

void AppleSignInManager::Awake() {
    // The first instance keeps the slot; a later one leaves it alone, which is why OnDestroy
    // clears it only when it points to itself.
    if (!Instance) Instance = this;
}

void AppleSignInManager::OnDestroy() {
    flow_.reset();
    if (Instance == this) Instance = nullptr;
}

bool AppleSignInManager::IsSupported() {
    return AppleConfig().configured();
}

void AppleSignInManager::SignInWithApple(std::function<void(const AppleSignInResponse&)> callback) {
    OidcClientConfig config = AppleConfig();
    if (!config.configured()) {
        AppleSignInResponse r;
        r.ErrorCode = kNotSupported;
        r.ErrorMessage = "Platfrom not supported";
        if (callback) callback(r);
        return;
    }
    // The full name and the e-mail address are asked for (Apple's "name email" scopes).
    flow_ = OidcSignIn::StartForMainThread(config, [this, callback = std::move(callback)](OidcResult result) {
        // Released before the callback runs: a callback that starts another sign-in would
        // otherwise have its new flow_ destroyed here.
        flow_.reset();
        AppleSignInResponse r;
        if (result.outcome == OidcResult::Outcome::Granted) {
            if (Application::instance) {
                Application::instance->prefs().SetString("AppleUserId", result.subject);
                Application::instance->prefs().Save();
            }
            r.Result = true;
            r.IdentityToken = result.idToken;
            r.AuthorizationCode = result.authorizationCode;
            r.UserName = result.givenName;
            // "Ann" and "Lee" give "Ann Lee"; without a family name no trailing space is left.
            if (!result.familyName.empty()) r.UserName += " " + result.familyName;
        } else {
            r.ErrorCode = result.outcome == OidcResult::Outcome::Cancelled ? kCanceled : kUnknownError;
            r.ErrorMessage = result.error;
            Log::Errorf("[AppleSignInManager] Sign in with Apple failed ", r.ErrorCode, " /n reason:",
                        result.outcome == OidcResult::Outcome::Cancelled ? "canceled" : "failed",
                        " /n description: ", r.ErrorMessage);
        }
        if (callback) callback(r);
    });
}

}  // namespace rv
