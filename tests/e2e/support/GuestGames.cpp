/*
 * Starts further copies of the running test binary and holds the code such a copy runs. In the
 * parent, Start records each child's id in pids_, and Wait and EndAll set the entry to 0 once the
 * child is reaped, because the system may then give the same id to an unrelated process. In the
 * child, GuestGame reads its settings from the environment, builds the application and works
 * through the login, lobby and table screens. Step appends its outcome to a log file, which Lines
 * can read back.
 */
#include "e2e/support/GuestGames.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Log.h"
#include "platform/Prefs.h"
#include "screens/GameScenes.h"
#include "services/ApiList.h"

extern char** environ;

namespace rv::test {

using Clock = std::chrono::steady_clock;

pid_t GuestGames::Start(const std::string& filter, const std::vector<std::string>& extra,
                        const std::string& out) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("RUVAK_GUEST_", 0) != 0) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until the spawn: a
    // reallocation would leave the pointers dangling.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string gtestFilter = "--gtest_filter=" + filter;
    char* argv[] = {exe.data(), gtestFilter.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The actions run in this order in the child: descriptor 1 becomes the file, then 2 duplicates
    // it. Both share one file offset, so output and errors don't overwrite each other.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    pids_.push_back(pid);
    return pid;
}

int GuestGames::Wait(pid_t pid, double realSeconds, const std::function<void()>& meanwhile) {
    auto end = Clock::now() + std::chrono::duration<double>(realSeconds);
    while (Clock::now() < end) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, which leads on to
        // `meanwhile` and the next round.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            for (auto& p : pids_)
                if (p == pid) p = 0;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        }
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout the child is still running and its id stays in pids_, so EndAll can end it
    // later.
    return -1;
}

void GuestGames::EndAll() {
    for (pid_t& pid : pids_) {
        // Zero marks a reaped child and has to be skipped, since kill with id 0 would signal this
        // process's own group.
        if (pid <= 0) continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
}

namespace {

AppOptions GuestOptions() {
    Log::SetQuiet(true);
    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = Env("RUVAK_GUEST_DIR");
    return o;
}

}  // namespace

GuestGame::GuestGame() : app(GuestOptions()) {
    app.prefs().SetInt("LanguageSet", 1);
    app.prefs().SetInt("firstTime", 1);
    RegisterGameScenes(app);
    ApiList::SetServerAddress(Env("RUVAK_GUEST_SERVER"));
    app.LoadScene("Start");
}

bool GuestGame::Step(const std::string& what, const std::function<bool()>& done, double realSeconds) {
    bool ok = RunUntilReal(app, done, realSeconds);
    // The stream is a temporary that closes with this statement, so the line is written out even
    // if the process is killed in a later step.
    std::ofstream(result + ".log", std::ios::app) << what << (ok ? " ok" : " FAILED") << "\n";
    return ok;
}

bool GuestGame::Click(const std::string& path) {
    // The logged outcome covers only the wait for visibility; a click that fails afterwards shows
    // in the return value alone.
    return Step("click " + path, [&] { return driver.Visible(path); }) && driver.Click(path);
}

bool GuestGame::ToTheTable() {
    return Step("login screen", [&] { return driver.Visible("Login/Panel/UserNameInput"); }) &&
           driver.Type("Login/Panel/UserNameInput", Env("RUVAK_GUEST_USER")) &&
           driver.Type("Login/Panel/PasswordInput", Env("RUVAK_GUEST_PASSWORD")) &&
           Click("Login/Panel/SignIn") && Click("MainMenu/MultiPlayer") &&
           Step("lobby",
                [&] { return driver.Visible("CreateOrJoinTable") && !driver.Visible("APIPopUp"); }) &&
           Click("CreateOrJoinTable/RoomList/Scroll/Content/GameRoom/Seat" + seat) &&
           Click("WaitingTable/Seat" + seat + "/ReadyButton") &&
           Step("game scene", [&] { return app.activeScene() == "Scene1"; });
}

bool RunUntilReal(Application& app, const std::function<bool()>& condition, double realSeconds) {
    auto end = Clock::now() + std::chrono::duration<double>(realSeconds);
    while (Clock::now() < end) {
        // The condition is tried in slices of 2 seconds of the application's time, and the real
        // deadline is checked between slices.
        if (app.RunUntil(condition, 2)) return true;
    }
    return condition();
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

}  // namespace rv::test
