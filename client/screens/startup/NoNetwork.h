// The connection-lost banner: shown when a keep-alive request has had no answer for a while, hidden when an
// answer comes and whenever nobody is signed in. Every scene gets one (see InstallNoNetworkBanner), so the
// heartbeat reaches it wherever it runs. Main thread only.
#pragma once

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class Application;
class ConnectionBanner;

class NoNetwork : public Component {
public:
    static inline NoNetwork* instance = nullptr;
    NoNetwork() : instanceSlot_(this, instance) {}

    GameObject* networkError = nullptr;  // the banner
    float timeBeforeNetworkError = 6;
    bool waitingForResponse = false;

    void Awake() override;
    void Update() override;
    // A keep-alive request went out: unless an answer comes within timeBeforeNetworkError seconds, the
    // banner shows.
    void HittingAPI();
    void GotAPIResponse();
    void ShowHideNetworkError(bool showHide);

private:
    Task CheckAfterDelay();
    ClassInstance<NoNetwork> instanceSlot_;
};

// Adds the banner to every scene the application loads from now on, and points the heartbeat at it.
void InstallNoNetworkBanner(Application& app);
// What the heartbeat tells the banner of the scene (nothing while there is none).
ConnectionBanner& NoNetworkBanner();

}  // namespace rv
