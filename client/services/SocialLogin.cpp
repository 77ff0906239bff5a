/*
 * Runs the social sign-in as static state: Init reads the provider, LogInWithReadPermissions
 * starts a browser flow held in flow_, and Finish turns its result into tokens, user data and a
 * LoginResult for the caller. An access token being present is what counts as signed in, and
 * GraphMe builds its answer from the user data stored with it. Init has to run before a sign-in,
 * since without a configured provider the request ends at once with an error.
 */
#include "services/SocialLogin.h"

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace rv {

void SocialLogin::Init(std::function<void()> onInitComplete) {
    if (Application::instance) {
        const Prefs& p = Application::instance->prefs();
        config_.issuer = p.GetString("SocialIssuer");
        config_.clientId = p.GetString("SocialClientId");
        // The host falls back to the issuer, and when both are empty GraphHost keeps its value.
        // Trailing slashes are cut afterwards, so a host ending in "//" loses both.
        std::string graph = p.GetString("SocialGraphHost", config_.issuer);
        if (!graph.empty()) GraphHost = graph;
        while (!GraphHost.empty() && GraphHost.back() == '/')
            GraphHost.pop_back();
    }
    initialized_ = true;
    if (onInitComplete) onInitComplete();
}

// Contacts nobody: `done` runs before this returns and hears whether a token is held.
void SocialLogin::RefreshCurrentAccessToken(std::function<void(bool)> done) {
    // The provider's tokens last longer than a run of the game; a refresh keeps what there is.
    if (done) done(accessToken_.has_value());
}

void SocialLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                           std::function<void(const LoginResult&)> done) {
    if (!config_.configured()) {
        Log::Info("[SocialLogin] no social network is configured (SocialIssuer, SocialClientId)");
        LoginResult r;
        r.error = "not configured";
        if (done) done(r);
        return;
    }
    // A copy, so that the scopes of one request do not pile up in config_ for the next.
    OidcClientConfig config = config_;
    // The permissions "public_profile" and "email" give the scope "openid profile email".
    config.scope = "openid";
    // The network's read permissions map onto the provider's scopes.
    for (const auto& p : permissions)
        config.scope += p == "public_profile" ? " profile" : " " + p;
    flow_ = OidcSignIn::StartForMainThread(
        config, [done = std::move(done)](OidcResult r) mutable { Finish(std::move(r), std::move(done)); });
}

void SocialLogin::Finish(OidcResult result, std::function<void(const LoginResult&)> done) {
    // Released before `done` runs: a callback that starts another sign-in fills flow_ again, and a
    // later reset would destroy that new flow.
    flow_.reset();
    LoginResult r;
    switch (result.outcome) {
        case OidcResult::Outcome::Granted:
            // The tokens are copied out before the result is moved into user_. Only this branch
            // touches the signed-in state, so a cancelled or failed attempt leaves an earlier
            // sign-in as it was.
            accessToken_ = result.accessToken;
            idToken_ = result.idToken;
            user_ = std::move(result);
            Log::Info("[SocialLogin] signed in");
            break;
        case OidcResult::Outcome::Cancelled:
            r.cancelled = true;
            Log::Infof("[SocialLogin] sign-in cancelled: ", result.error);
            break;
        case OidcResult::Outcome::Failed:
            r.error = result.error.empty() ? "failed" : result.error;
            Log::Errorf("[SocialLogin] sign-in failed: ", r.error);
            break;
    }
    if (done) done(r);
}

std::string SocialLogin::GraphMe() {
    if (!IsLoggedIn()) return {};
    // A user without a given name gets the full name as "first_name". Email and picture are left
    // out when empty, so a reader has to expect their absence.
    nlohmann::json me = {{"id", user_.subject},
                         {"first_name", user_.givenName.empty() ? user_.name : user_.givenName}};
    if (!user_.email.empty()) me["email"] = user_.email;
    if (!user_.picture.empty()) me["picture"] = {{"data", {{"url", user_.picture}}}};
    return me.dump();
}

void SocialLogin::LogOut() {
    // A sign-in still under way is dropped together with the finished one.
    flow_.reset();
    accessToken_.reset();
    idToken_.clear();
    user_ = {};
}

void SocialLogin::Reset() {
    LogOut();
    initialized_ = false;
    config_ = {};
}

}  // namespace rv
