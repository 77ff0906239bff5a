// The game's entry point: parses the command line, opens the window (or runs headless) and runs the frames.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "app/LocalServer.h"
#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/media/SdlMedia.h"
#include "screens/GameScenes.h"
#include "services/ApiList.h"

namespace {

// A scene has settled once, for a whole second of clock time, nothing needed frames, no network work was
// outstanding and the scene stayed the same. Slow repeating timers (a blinking text) do not count.
class SettleWatch {
public:
    explicit SettleWatch(rv::Application& app) : app_(app) {}
    bool Settled() {
        if (app_.scheduler().HasFrameWork() || app_.net().Busy() || app_.activeScene() != scene_) {
            scene_ = app_.activeScene();
            quietSince_ = app_.time();
        }
        return app_.time() - quietSince_ >= 1.0;
    }

private:
    rv::Application& app_;
    std::string scene_;
    double quietSince_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Ruvak, a partnership trick-taking card game"};
    bool headless = false, virtualTime = false;
    std::string screenshot, configDir, scene = "Start", server, dataDir;
    double at = -1;
    cli.add_flag("--headless", headless, "Run without a window");
    cli.add_flag("--virtual-time", virtualTime, "Run on a virtual clock (time jumps to the next timer)");
    cli.add_option("--screenshot", screenshot, "Write a PNG of the frame once the scene has settled, then exit");
    cli.add_option("--at", at, "With --screenshot: take it at this many seconds instead")->check(CLI::NonNegativeNumber);
    cli.add_option("--config-dir", configDir, "Folder of the stored preferences (default: the user's config folder)");
    cli.add_option("--scene", scene, "Scene to open first");
    cli.add_option("--server", server,
                   std::string("Game server address (default: the stored \"") + rv::ApiList::ServerAddressKey +
                       "\" preference, else a ruvak-server that the game starts on loopback, else " +
                       rv::ApiList::DefaultServerAddress + ")")
        ->check([](const std::string& s) {
            return rv::ApiList::IsValidAddress(s) ? std::string() : "must be an http:// or https:// address";
        });
    cli.add_option("--data-dir", dataDir,
                   "Folder of the local game server's data, used when no server address is set (default: "
                   "$XDG_DATA_HOME/ruvak, or DIR/data with --config-dir DIR)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (at >= 0 && screenshot.empty()) {
        std::fprintf(stderr, "--at needs --screenshot\n");
        return 2;
    }

    rv::UseSdlMedia();
    rv::AppOptions opts;
    opts.headless = headless;
    opts.virtualTime = virtualTime;
    opts.configDir = configDir;
    std::string dir = configDir.empty() ? rv::Prefs::DefaultDir() : configDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    opts.logFile = dir + "/ruvak.log";
    // Declared before the application, so that the server it may start outlives the game's last frame.
    rv::LocalServer localServer;
    rv::Application app(opts);
    // Without a configured server the game brings its own, so that signing up and playing need no set-up.
    if (server.empty() && app.prefs().GetString(rv::ApiList::ServerAddressKey).empty()) {
        if (dataDir.empty()) dataDir = configDir.empty() ? rv::LocalServer::DefaultDataDir() : configDir + "/data";
        if (auto url = localServer.Start(dataDir)) server = *url;
    }
    rv::ApiList::Configure(server);
    rv::RegisterGameScenes(app);
    if (!app.HasScene(scene)) {
        std::fprintf(stderr, "Unknown scene '%s'\n", scene.c_str());
        return 2;
    }
    app.LoadScene(scene);

    if (!screenshot.empty()) {
        if (at >= 0) {
            app.RunFor(at);
            app.RunFrame();
        } else {
            for (int i = 0; i < 3; ++i) app.RunFrame();
            SettleWatch watch(app);
            app.RunUntil([&] { return watch.Settled(); }, 30);
        }
        if (!app.backend() || !app.backend()->SaveScreenshot(app.world(), screenshot, 1280, 720)) {
            std::fprintf(stderr, "Could not write %s\n", screenshot.c_str());
            return 1;
        }
        rv::Log::Infof("Screenshot written to ", screenshot);
        return 0;
    }
    return app.Run();
}
