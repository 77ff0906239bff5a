// Small helpers shared by the services tests: private temporary folders and application options.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace rv
