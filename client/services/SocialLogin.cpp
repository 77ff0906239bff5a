#include "services/SocialLogin.h"

#include "platform/Log.h"

namespace rv {

void SocialLogin::Init(std::function<void()> onInitComplete) {
    initialized_ = true;
    if (onInitComplete) onInitComplete();
}

void SocialLogin::RefreshCurrentAccessToken(std::function<void(bool)> done) {
    if (done) done(accessToken_.has_value());
}

void SocialLogin::LogInWithReadPermissions(const std::vector<std::string>&,
                                           std::function<void(const LoginResult&)> done) {
    Log::Info("[SocialLogin] no social network is available on this platform");
    LoginResult r;
    r.cancelled = true;
    r.error = "not supported on this platform";
    if (done) done(r);
}

}  // namespace rv
