// The social-network login. On the desktop the network is an OpenID Connect identity provider, configured
// by its issuer in the settings ("SocialIssuer", "SocialClientId"; "SocialGraphHost" for pictures, by
// default the issuer): signing in runs the authorization-code flow in the system browser (OidcSignIn), and
// the "graph" answers come from the ID token and the user info. The outcome reaches the main thread through
// the main-thread queue. The signed-in state lasts for this run. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/oidc/OidcSignIn.h"

namespace rv {

class SocialLogin {
public:
    // The social network's graph host (pictures of users by id), a setting.
    static inline std::string GraphHost = "https://graph.facebook.com";

    struct LoginResult {
        bool cancelled = false;
        std::string error;  // empty on success
    };

    static bool IsInitialized() { return initialized_; }
    // Reads the provider from the settings.
    static void Init(std::function<void()> onInitComplete = {});
    static bool IsConfigured() { return config_.configured(); }
    // A signed-in user with a current access token.
    static bool IsLoggedIn() { return accessToken_.has_value(); }
    static std::optional<std::string> CurrentAccessToken() { return accessToken_; }
    // The ID token of the current sign-in: what the game's server verifies.
    static const std::string& IdToken() { return idToken_; }
    static void ActivateApp() {}
    static void RefreshCurrentAccessToken(std::function<void(bool ok)> done = {});
    static void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const LoginResult&)> done);
    // The answer to "me?fields=id,first_name,email,picture...": a JSON object, empty without a user.
    static std::string GraphMe();
    static void LogOut();
    // Tests start from the state of a fresh start.
    static void Reset();

private:
    static void Finish(OidcResult result, std::function<void(const LoginResult&)> done);
    static inline bool initialized_ = false;
    static inline OidcClientConfig config_;
    static inline std::optional<std::string> accessToken_;
    static inline std::string idToken_;
    static inline OidcResult user_;
    static inline std::unique_ptr<OidcSignIn> flow_;
    static inline uint64_t netWork_ = 0;
};

}  // namespace rv
