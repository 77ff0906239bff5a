#include "platform/Browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Log.h"

extern char** environ;

namespace rv {

namespace {
std::function<bool(const std::string&)>& Handler() {
    static std::function<bool(const std::string&)> h;
    return h;
}
// Handlers that have not been waited for yet (xdg-open usually ends at once, after handing the address on).
std::vector<pid_t>& Children() {
    static std::vector<pid_t> c;
    return c;
}
}  // namespace

bool Browser::IsOpenable(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    size_t hostAt;
    if (lower.rfind("https://", 0) == 0)
        hostAt = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostAt = 7;
    else
        return false;
    if (url.size() <= hostAt || url[hostAt] == '/') return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void Browser::SetHandler(std::function<bool(const std::string&)> handler) {
    Handler() = std::move(handler);
}

bool Browser::Open(const std::string& url) {
    ReapFinished();
    if (!IsOpenable(url)) {
        Log::Errorf("Browser: not an http or https address, not opened");
        return false;
    }
    if (Handler()) return Handler()(url);
    return Launch(url);
}

bool Browser::Launch(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The handler's chatter does not belong on the game's terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = "xdg-open";
    std::vector<char*> argv{prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Errorf("Browser: xdg-open could not be started (error ", rc, ")");
        return false;
    }
    Children().push_back(pid);
    return true;
}

void Browser::ReapFinished() {
    auto& c = Children();
    std::erase_if(c, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace rv
