#include "platform/DesktopOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "platform/Log.h"

extern char** environ;

namespace rv {

namespace {

// Handlers that have not been waited for yet (xdg-open usually ends at once, after handing the target on).
std::vector<pid_t>& Started() {
    static std::vector<pid_t> started;
    return started;
}

void WaitForFinished() {
    std::erase_if(Started(), [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace

bool OpenWithDesktop(const std::string& target, const char* who) {
    WaitForFinished();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The handler's chatter does not belong on the game's terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = "xdg-open";
    std::vector<char*> argv{prog.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Errorf(who, ": xdg-open could not be started (error ", rc, ")");
        return false;
    }
    Started().push_back(pid);
    return true;
}

}  // namespace rv
