/*
 * Saves a shared picture under a time-stamped name and shows the copy. ShareImage takes the folder
 * from PicturesDir, looks for a free name, copies the file and gives the copy to the installed
 * viewer or, without one, to OpenWithDesktop. Only a missing folder or a failed copy gives an
 * empty result; a viewer that fails is just logged.
 */
#include "platform/ShareChooser.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/DesktopOpen.h"
#include "platform/Log.h"

namespace rv {

namespace fs = std::filesystem;

namespace {

std::function<bool(const std::string&)>& Viewer() {
    // Created on first use, so it exists even if a viewer is set during static initialization.
    static std::function<bool(const std::string&)> v;
    return v;
}




std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty read alike, so a blank variable falls through to the next source.
    return v && *v ? v : "";
}

// The value of XDG_PICTURES_DIR in a user-dirs file: "$HOME/Pictures" or an absolute path, in quotes.
std::string FromUserDirs(const std::string& home) {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: with the home folder /home/u, "$HOME/Pics" becomes
        // /home/u/Pics. A value that is still not absolute is passed over and reading goes on.
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        if (!v.empty() && v.front() == '/') return v;
    }
    return "";
}

std::string NewName() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    // With a four-digit year this is 21 characters and the terminator, which fits the buffer.
    std::strftime(buf, sizeof buf, "Ruvak-%Y%m%d-%H%M%S", &local);
    return buf;
}

}  // namespace

std::string ShareChooser::PicturesDir() {
    if (std::string d = Env("XDG_PICTURES_DIR"); !d.empty()) return d;
    std::string home = Env("HOME");
    if (home.empty()) return "";
    if (std::string d = FromUserDirs(home); !d.empty()) return d;
    return home + "/Pictures";
}

void ShareChooser::SetViewer(std::function<bool(const std::string&)> viewer) {
    Viewer() = std::move(viewer);
}

std::string ShareChooser::ShareImage(const std::string& file, const std::string& type,
                                     const std::string& subject, const std::string& title) {
    std::string dir = PicturesDir();
    if (dir.empty()) {
        Log::Errorf("Share: no pictures folder (no home folder)");
        return "";
    }
    std::error_code ec;
    // An error here is not checked, as the copy below then fails and reports it.
    fs::create_directories(dir, ec);
    // A second share within the same second gets a name of its own instead of replacing the first.
    std::string base = dir + "/" + NewName();
    std::string target = base + ".png";
    // Names run x.png, x-2.png, x-3.png. If the check itself fails, exists returns false and the
    // loop ends.
    for (int n = 2; fs::exists(target, ec); ++n)
        target = base + "-" + std::to_string(n) + ".png";
    if (!fs::copy_file(file, target, ec) || ec) {
        Log::Errorf("Share: the picture could not be saved in ", dir, ": ", ec.message());
        return "";
    }
    Log::Infof("Share (", type, ", \"", subject, "\", ", title, "): saved ", target);
    if (Viewer() ? !Viewer()(target) : !OpenWithDesktop(target, "Share")) Log::Errorf("Share: the viewer did not open");
    return target;
}

}  // namespace rv
