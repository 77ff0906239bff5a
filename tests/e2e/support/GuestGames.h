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
#include "platform/TestDriver.h"

namespace rv::test {

// An environment variable, or "".
std::string Env(const char* name);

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

// The game of a guest process: a headless application on virtual time against the server named by
// RUVAK_GUEST_SERVER, with its language chosen, in the start scene. Its steps are logged to the file
// RUVAK_GUEST_RESULT + ".log".
class GuestGame {
public:
    // Whether this process was started as a guest (otherwise its test skips itself).
    static bool Wanted() { return !Env("RUVAK_GUEST_SERVER").empty(); }
    GuestGame();

    // Runs the game until `done` holds (at most `realSeconds` of real time) and logs the step.
    bool Step(const std::string& what, const std::function<bool()>& done, double realSeconds = 30);
    bool Click(const std::string& path);
    // Signs in as RUVAK_GUEST_USER (password RUVAK_GUEST_PASSWORD), takes seat RUVAK_GUEST_SEAT of the table
    // the lobby lists and declares ready; true once the game scene is open.
    bool ToTheTable();

    const std::string result = Env("RUVAK_GUEST_RESULT");
    const std::string seat = Env("RUVAK_GUEST_SEAT");
    Application app;
    TestDriver driver{app};
};

// Runs frames of `app` (on virtual time) until `condition` holds or `realSeconds` of real time pass.
bool RunUntilReal(Application& app, const std::function<bool()>& condition, double realSeconds);
// The lines of a text file (none when it cannot be read).
std::vector<std::string> Lines(const std::string& file);

}  // namespace rv::test
