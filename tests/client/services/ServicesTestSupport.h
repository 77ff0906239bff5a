// Small helpers shared by the services tests: private temporary folders and application options.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Application.h"

namespace rv {

inline std::string TestTempDir(const std::string& name) {
    std::string d = ::testing::TempDir() + "rv-svc-" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// A headless application on virtual time with its own preferences folder.
inline AppOptions TestAppOptions(const std::string& name) {
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = TestTempDir(name);
    return o;
}

// A scripted reply's body in the upper-case envelope: {"Response": response}.
inline std::string Upper(const nlohmann::json& response) {
    return nlohmann::json{{"Response", response}}.dump();
}

}  // namespace rv

#include "client/services/ScriptedServer.h"
#include "client/services/ServiceProbe.h"
#include "platform/GameObject.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/NetworkHelper.h"
#include "services/SocialLogin.h"

namespace rv {

// A headless application with the game's scene names, the long-lived Global and NetworkHelper, and the
// game server replaced by a scripted one.
struct ServicesFixture : ::testing::Test {
    test::ScriptedServer server{[](const test::RecordedRequest&) { return test::ScriptedReply{}; }};
    Application app{TestAppOptions("svc")};
    TestDriver driver{app};
    // Answers the calls up from Global and NetworkHelper; tests set the functions they watch.
    test::ServiceProbe probe;
    Global* global = nullptr;
    NetworkHelper* helper = nullptr;

    static GameObject* MakeUIRoot() {
        GameObject* root = GameObject::Create("UIRoot");
        root->rect().anchorMin = {0, 0};
        root->rect().anchorMax = {1, 1};
        root->rect().sizeDelta = {0, 0};
        root->AddComponent<BackButtonsFunctionality>();
        return root;
    }

    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterApiScreens();
        }
        SocialLogin::Reset();
        Global::MyProfile = std::make_shared<ProfileInfo>();
        ApiList::SetServerAddress(server.Url());
        for (const char* scene : {"Start", "UIs", "Scene1", "SinglePlayer"})
            app.RegisterScene(scene, [] { MakeUIRoot(); });
        app.LoadScene("UIs");
        GameObject* g = GameObject::Create("Global");
        global = g->AddComponent<Global>();
        GameObject* n = GameObject::Create("NetworkHelper");
        helper = n->AddComponent<NetworkHelper>();
        probe.InstallOn(global);
        probe.InstallOn(helper);
        app.RunFrame();
    }
    void TearDown() override {
        Global::SetIsLoggedIn(false);
        ApiList::SetServerAddress(ApiList::DefaultServerAddress);
    }

    // The text of the open error popup, or "" when none is open.
    std::string ErrorText() const {
        return ApiErrorUI::IsShown() && ApiErrorUI::instance->messageText
                   ? ApiErrorUI::instance->messageText->text()
                   : std::string();
    }
    std::string BusyText() const {
        return ApiUI::IsShown() && ApiUI::instance->messageText ? ApiUI::instance->messageText->text()
                                                                : std::string();
    }
    size_t CountPath(const std::string& path) const {
        size_t n = 0;
        for (auto& r : server.Requests())
            n += r.Path() == path;
        return n;
    }
};

}  // namespace rv
