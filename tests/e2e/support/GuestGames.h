// Other games of a test, each a process of its own (each game keeps its class-wide state): this test program
// started again with a filter that runs one test written for it, which skips itself unless its settings are
// in the environment (RUVAK_GUEST_...). Its output goes to a file. Whatever happens, every game still
// running is ended by its id when the test ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace rv::test {

class GuestGames {
public:
    GuestGames() = default;
    GuestGames(const GuestGames&) = delete;
    GuestGames& operator=(const GuestGames&) = delete;
    ~GuestGames() { EndAll(); }

    // Starts this program running the tests of `filter`, with this process's environment (less its own
    // RUVAK_GUEST_ settings) and `env` ("NAME=value"); standard output and error go to `out`.
    pid_t Start(const std::string& filter, const std::vector<std::string>& env, const std::string& out);
    // Waits for a game to end, running `meanwhile` (the test's own game) in between; its exit status, 128
    // when a signal ended it, -1 when it did not end within `realSeconds`.
    int Wait(pid_t pid, double realSeconds, const std::function<void()>& meanwhile);
    // Ends every game still running.
    void EndAll();

private:
    std::vector<pid_t> pids_;
};

// Runs frames of `app` (on virtual time) until `condition` holds or `realSeconds` of real time pass.
bool RunUntilReal(Application& app, const std::function<bool()>& condition, double realSeconds);
// An environment variable, or "".
std::string Env(const char* name);
// The lines of a text file (none when it cannot be read).
std::vector<std::string> Lines(const std::string& file);

}  // namespace rv::test
