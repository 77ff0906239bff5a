/*
 * Runs the connection banner as a flag and a delayed check. HittingAPI raises the flag and starts
 * the check, GotAPIResponse lowers it and hides the banner, and the check shows the banner only if
 * the flag is still up and somebody is signed in. The heartbeat talks to one permanent
 * SceneBanner, which forwards to the banner of the current scene.
 */
#include "screens/startup/NoNetwork.h"

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/ui/Template.h"
#include "services/Global.h"
#include "services/GlobalHooks.h"

namespace rv {

void NoNetwork::Awake() {
    networkError = FindNamed(gameObject(), "NetworkError");
    ShowHideNetworkError(false);
}

void NoNetwork::Update() {
    if (!Global::IsLoggedIn() && networkError && networkError->activeSelf()) ShowHideNetworkError(false);
}

void NoNetwork::HittingAPI() {
    waitingForResponse = true;
    // An inactive object starts no check, but the flag is raised all the same.
    if (gameObject()->activeInHierarchy()) StartCoroutine(CheckAfterDelay(), "NoNetworkCheck");
}

Task NoNetwork::CheckAfterDelay() {
    co_await WaitForSeconds(timeBeforeNetworkError);
    if (waitingForResponse && Global::IsLoggedIn()) ShowHideNetworkError(true);
}

void NoNetwork::GotAPIResponse() {
    waitingForResponse = false;
    ShowHideNetworkError(false);
}

void NoNetwork::ShowHideNetworkError(bool showHide) {
    if (networkError && networkError->activeSelf() != showHide) networkError->SetActive(showHide);
}

void InstallNoNetworkBanner(Application& app) {
    static bool componentRegistered = false;
    // The template component is registered once for the process, the scene listener below once for
    // each call.
    if (!componentRegistered) {
        componentRegistered = true;
        Templates::RegisterComponent("NoNetwork", [](GameObject* o, const TemplateFields& f) -> Component* {
            auto* n = o->AddComponent<NoNetwork>();
            n->timeBeforeNetworkError = f.GetFloat("timeBeforeNetworkError", n->timeBeforeNetworkError);
            return n;
        });
    }
    // Last of the scene's top-level objects, so that it is drawn above the scene's screens.
    app.sceneLoaded.push_back([](const std::string&) { Templates::Instantiate("NoNetwork", nullptr); });
}

namespace {
class SceneBanner : public ConnectionBanner {
public:
    void HittingAPI() override {
        if (NoNetwork::instance) NoNetwork::instance->HittingAPI();
    }
    void GotAPIResponse() override {
        if (NoNetwork::instance) NoNetwork::instance->GotAPIResponse();
    }
};
}  // namespace

ConnectionBanner& NoNetworkBanner() {
    // Static, so the address installed in Global stays valid while the scenes' own banners come
    // and go.
    static SceneBanner banner;
    return banner;
}

}  // namespace rv
