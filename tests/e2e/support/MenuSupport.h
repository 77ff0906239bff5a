// What the start-up and menu tests share: a real ruvak-server on an ephemeral loopback port with a
// temporary SQLite database, the game on a headless application in virtual time (one configuration folder
// per "device", so a restart keeps the device's preferences), the test driver, and a small HTTP endpoint
// that stands in for one server call when a test needs a reply the real server would not give.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/TestDriver.h"
#include "server/Server.h"

namespace rv::test {

// A tiny HTTP/1.1 endpoint on 127.0.0.1: each request gets what `reply` returns for its path (a request
// waits while the endpoint is held). One connection at a time, closed after each reply.
class FakeEndpoint {
public:
    struct Reply {
        int status = 200;
        std::string body;
    };
    explicit FakeEndpoint(std::function<Reply(const std::string& path)> reply);
    ~FakeEndpoint();
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int requests() const { return requests_; }
    // While held, requests wait before they are answered.
    void Hold(bool hold);

private:
    void Serve();
    std::function<Reply(const std::string&)> reply_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    std::thread thread_;
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Server settings before it starts.
    virtual void ConfigureServer(server::ServerConfig&) {}
    // The server's clock; none = the system clock. A manual one lets a test move the server's time alone
    // (past the online window, past the session cache) while the game runs on.
    virtual std::shared_ptr<server::Clock> ServerClock() { return nullptr; }
    // Registrations on the server before it starts (the relays).
    virtual void BeforeStart(server::Server&) {}

    // Starts the game on `device` (a configuration folder of its own) in the start scene. Nothing has run
    // yet: the scene starts with the first frame.
    void StartGame(const std::string& device = "device-1");
    // Stored preferences of `device` before its game starts.
    void PresetPrefs(const std::string& device, const std::function<void(Prefs&)>& change);
    // A device on which the language has been chosen before (so no choice opens).
    void LanguageChosen(const std::string& device) {
        PresetPrefs(device, [](Prefs& p) { p.SetInt("LanguageSet", 1); });
    }
    void StopGame();
    std::string serverAddress() const;

    bool RunUntil(const std::function<bool()>& cond, double seconds = 30) {
        return app->RunUntil(cond, seconds);
    }
    bool WaitFor(const std::string& path, double seconds = 30) { return driver->WaitFor(path, seconds); }
    bool InScene(const std::string& scene, double seconds = 30) {
        return RunUntil([&] { return app->activeScene() == scene; }, seconds);
    }
    // Clicks, failing the test with the driver's reason when it cannot.
    void Click(const std::string& path);
    void Type(const std::string& path, const std::string& text);
    // The text of the error popup, or empty.
    std::string PopupText() const;
    // Lines of the analytics events file of the running game.
    std::vector<std::string> Events() const;

    // Through the sign-in screen: a new account (privacy policy accepted), then its success message's "Ok";
    // returns once the main menu shows and the own profile has loaded.
    void SignUpThroughScreens(const std::string& name, const std::string& password);
    // Another device signs up on the server directly (not through this game); the new user's id.
    std::string SignUpOnServer(const std::string& name, const std::string& password,
                               const std::string& device);
    // The server's answer to a request of its own (form fields for a POST; none: a GET), as JSON.
    std::string ServerRequest(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& form,
                              const std::string& token = "");
    // A request of any method: "GET" carries `fields` in the query, "POST" as a form (none: one zero byte).
    std::string ServerCall(const std::string& method, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::string& token = "");
    // How many accounts the server holds.
    int AccountCount();
    // Closes the tutorial if it is open.
    void SkipTutorial();

    std::filesystem::path dir;
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<Application> app;
    std::unique_ptr<TestDriver> driver;
};

}  // namespace rv::test
