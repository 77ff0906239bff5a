/*
 * Writes the finished frame to a picture file, passes it to the share chooser and tells the player
 * how it went. Share makes the long-lived object on first use and starts ShareTask on it.
 * LastShared carries the outcome: it stays empty when either the writing or the sharing fails, and
 * that alone selects the failure message.
 */
#include "screens/friends/ShareFB.h"

#include <cstdlib>
#include <cstring>

#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/ShareChooser.h"
#include "screens/common/UiCommon.h"
#include "services/Api.h"

namespace rv {

std::string ShareFB::SharePath() {
    std::string dir = Application::instance ? Application::instance->prefs().dir() : std::string(".");
    return dir + "/" + FileName;
}

void ShareFB::Share() {
    if (!instance) {
        GameObject* o = GameObject::Create("ShareFB");
        GameObject::DontDestroyOnLoad(o);
        // The component's constructor fills instance, so the call below can rely on it.
        o->AddComponent<ShareFB>();
    }
    instance->StartCoroutine(instance->ShareTask(), "Share");
}

Task ShareFB::ShareTask() {
    // The picture shows the frame as the player sees it, finished.
    co_await EndOfFrame();
    LastShared.clear();
    Application* app = Application::instance;
    const std::string path = SharePath();
    bool written = app && app->backend() &&
                   app->backend()->SaveScreenshot(app->world(), path, app->options().windowWidth,
                                                  app->options().windowHeight);
    if (written) LastShared = ShareChooser::ShareImage(path, "image/*", Subject, ChooserTitle);
    Global::UnloadAssets();
    if (LastShared.empty()) {
        Log::Errorf("[ShareFB] the picture was not shared");
        Api::ShowMessage(ui::T("TID_ShareFailed"));
        co_return;
    }
    // The home folder as "~", as file managers show it.
    std::string shown = LastShared;
    const char* home = std::getenv("HOME");
    // With HOME "/home/ann", "/home/ann/Pictures/a.png" becomes "~/Pictures/a.png"; the added
    // slash keeps "/home/anna/a.png" from matching.
    if (home && *home && shown.rfind(std::string(home) + "/", 0) == 0)
        shown = "~" + shown.substr(std::strlen(home));
    std::string notice = ui::T("TID_ShareSaved");
    if (size_t at = notice.find("{0}"); at != std::string::npos) notice.replace(at, 3, shown);
    Api::ShowMessage(notice);
}

}  // namespace rv
