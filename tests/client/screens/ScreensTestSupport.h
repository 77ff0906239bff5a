// Helpers shared by the screens tests: private temporary folders and a headless application on virtual time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Application.h"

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

}  // namespace rv::test
