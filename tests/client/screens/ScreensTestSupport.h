// Helpers shared by the screens tests: private temporary folders and a headless application on virtual time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Application.h"
#include "screens/GameScenes.h"
#include "screens/common/UiCommon.h"
#include "screens/startup/MenuScenes.h"

namespace rv::test {

inline std::string TempDir(const std::string& name) {
    std::string d = ::testing::TempDir() + "rv-scr-" + name + "-" + std::to_string(::getpid());
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

inline AppOptions Options(const std::string& name) {
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = TempDir(name);
    return o;
}

// The game's scenes registered, and a scene of only the long-lived objects and an empty "UIRoot" loaded,
// for screens shown one by one. Neither the first-start language choice nor the tutorial opens on its own.
inline void LoadBlankMenuScene(Application& app) {
    RegisterGameScenes(app);
    app.RegisterScene("Blank", [] {
        CreateLongLivedObjects();
        CreateUIRoot();
    });
    ui::SetPrefInt("LanguageSet", 1);
    ui::SetPrefInt("firstTime", 1);
    app.LoadScene("Blank");
    app.RunFrame();
}

}  // namespace rv::test
