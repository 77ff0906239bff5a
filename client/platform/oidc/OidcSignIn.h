// Sign-in at an OpenID Connect identity provider the way a desktop app does it (RFC 8252): the
// authorization-code flow with PKCE (S256) in the system browser, the answer coming back to a one-time
// listener on a loopback port. The flow runs on a thread of its own: discovery, the browser step, the code
// exchange and the user info; its outcome is handed to `done` on that thread, and callers move it to the
// main thread through the main-thread queue. The ID token is not verified here (the game's server does);
// the device only checks that it answers this sign-in (its nonce). Nothing of a token reaches the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace rv {

class Application;

struct OidcClientConfig {
    std::string issuer;    // "https://..." (http only on loopback); empty = not configured
    std::string clientId;  // the game's client id at the provider
    std::string scope = "openid email profile";
    bool configured() const { return !issuer.empty() && !clientId.empty(); }
};

struct OidcResult {
    enum class Outcome { Granted, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    std::string error;  // what went wrong, for the log (never a token)
    std::string idToken;
    std::string accessToken;
    std::string authorizationCode;
    // From the ID token and the user info.
    std::string subject, email, name, givenName, familyName, picture;
};

class OidcSignIn {
public:
    // Opens an address in the browser. Called on the flow's thread: implementations hand it to the main
    // thread when their browser must be started there.
    using OpenBrowser = std::function<void(const std::string& url)>;
    using Done = std::function<void(OidcResult)>;

    // Starts the flow at once. `done` is called exactly once, on the flow's thread, unless the object is
    // destroyed first (which cancels the flow and waits for its thread).
    OidcSignIn(OidcClientConfig config, OpenBrowser openBrowser, Done done);
    ~OidcSignIn();

    // The form the game uses: the browser opens on the main thread, and `done` runs on the main thread,
    // handed over through the main-thread queue (never after the returned flow is destroyed). Until then
    // the flow counts as network work, so virtual time does not run ahead of the browser.
    static std::unique_ptr<OidcSignIn> StartForMainThread(const OidcClientConfig& config, Done done);
    OidcSignIn(const OidcSignIn&) = delete;
    OidcSignIn& operator=(const OidcSignIn&) = delete;

    // How long the flow waits for the browser to come back.
    static inline int WaitForBrowserSeconds = 300;

private:
    OidcSignIn(OidcClientConfig config, OpenBrowser openBrowser, Done done,
               std::shared_ptr<std::weak_ptr<bool>> watcher);
    void Run();
    OidcClientConfig config_;
    OpenBrowser openBrowser_;
    Done done_;
    std::atomic<bool> cancelled_{false};
    // Cleared when this flow is destroyed; what has been posted to the main thread checks it there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The network work that StartForMainThread registered (ended twice is harmless).
    Application* app_ = nullptr;
    uint64_t work_ = 0;
    std::thread thread_;
};

// Decodes the claims (the middle part) of a compact JWS without checking it; empty object on failure.
std::string JwtPayloadJson(const std::string& jwt);

}  // namespace rv
