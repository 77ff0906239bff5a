// Sign in with Apple. On the desktop Apple's sign-in is an OpenID Connect provider configured by its
// issuer in the settings ("AppleIssuer", "AppleClientId"); without them the platform does not support it
// and every request answers at once with error 1004. The service answers on its own thread; the answer is
// handed to the main thread through the main-thread queue before anything else happens. One long-lived
// instance, created in the start scene. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/GameObject.h"
#include "platform/oidc/OidcSignIn.h"

namespace rv {

struct AppleSignInResponse {
    bool Result = false;  // true = Apple granted the sign-in
    std::string IdentityToken;
    std::string AuthorizationCode;
    std::string UserName;
    int ErrorCode = 0;
    std::string ErrorMessage;
};

class AppleSignInManager : public Component {
public:
    static inline AppleSignInManager* Instance = nullptr;

    // Error codes of the authorization service.
    static constexpr int kUnknownError = 1000;
    static constexpr int kCanceled = 1001;
    static constexpr int kNotSupported = 1004;

    void Awake() override;
    void OnDestroy() override;

    // Whether this platform offers Sign in with Apple (here: whether a provider is configured).
    static bool IsSupported();
    void SignInWithApple(std::function<void(const AppleSignInResponse&)> callback);

private:
    std::unique_ptr<OidcSignIn> flow_;
};

}  // namespace rv
