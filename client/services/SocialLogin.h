// The social-network login on this platform. No social-network SDK exists for the desktop build, so this
// local implementation answers the way the SDK does for a device where nobody has signed in: it
// initialises, never holds a signed-in user or an access token, and a sign-in request comes back without a
// user. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rv {

class SocialLogin {
public:
    // The social network's graph host (pictures of users by id), a setting.
    static inline std::string GraphHost = "https://graph.facebook.com";

    struct LoginResult {
        bool cancelled = true;
        std::string error;
    };

    static bool IsInitialized() { return initialized_; }
    static void Init(std::function<void()> onInitComplete = {});
    // A signed-in user with a current access token.
    static bool IsLoggedIn() { return accessToken_.has_value(); }
    static std::optional<std::string> CurrentAccessToken() { return accessToken_; }
    static void ActivateApp() {}
    static void RefreshCurrentAccessToken(std::function<void(bool ok)> done = {});
    static void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                         std::function<void(const LoginResult&)> done);
    static void LogOut() { accessToken_.reset(); }
    // Tests start from the state of a fresh start.
    static void Reset() {
        initialized_ = false;
        accessToken_.reset();
    }

private:
    static inline bool initialized_ = false;
    static inline std::optional<std::string> accessToken_;
};

}  // namespace rv
