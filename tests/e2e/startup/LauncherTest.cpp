// The game program itself: with no server configured it starts its own ruvak-server on loopback, plays its
// start-up against it and stops it on the way out; with --server it starts nothing. Runs the built
// programs (ruvak and ruvak-server of this build tree) as separate processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/Prefs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BuildTree() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Runs the game and waits for it (at most a minute); its exit status, or -1.
int RunGame(const std::vector<std::string>& args) {
    std::vector<std::string> all{(BuildTree() / "client" / "ruvak").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Launcher : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        for (const char* program : {"client/ruvak", "server/ruvak-server"})
            if (!fs::exists(BuildTree() / program))
                GTEST_SKIP() << program << " is not built in " << BuildTree();
        std::random_device rd;
        dir = fs::temp_directory_path() / ("ruvak-launch-" + std::to_string(rd()));
        fs::create_directories(dir);
        // The language was chosen before, so that start-up goes on to the menu scene by itself.
        rv::Prefs p(dir.string());
        p.SetInt("LanguageSet", 1);
        p.Save();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(Launcher, WithoutAServerTheGameBringsItsOwnAndStopsItWhenItEnds) {
    ASSERT_EQ(RunGame({"--headless", "--virtual-time", "--config-dir", dir.string(), "--screenshot",
                       (dir / "shot.png").string()}),
              0);
    std::string log = ReadFile(dir / "ruvak.log");
    const std::string started = "[LocalServer] started ruvak-server (pid ";
    size_t at = log.find(started);
    ASSERT_NE(at, std::string::npos) << log;
    pid_t serverPid = std::stoi(log.substr(at + started.size()));
    EXPECT_NE(log.find(") at http://127.0.0.1:", at), std::string::npos) << log;
    // The start-up reached the menu scene, so the settings and the device check came from that server.
    EXPECT_NE(log.find("Scene 'UIs'"), std::string::npos) << log;
    EXPECT_NE(log.find("[LocalServer] stopped ruvak-server"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(dir / "data" / "ruvak.sqlite"));
    EXPECT_EQ(fs::status(dir / "data").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(kill(serverPid, 0), -1) << "the server outlived the game";
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(Launcher, AConfiguredServerIsUsedAsItIs) {
    ASSERT_EQ(RunGame({"--headless", "--virtual-time", "--config-dir", dir.string(), "--server",
                       "http://127.0.0.1:9", "--screenshot", (dir / "shot.png").string(), "--at", "1"}),
              0);
    std::string log = ReadFile(dir / "ruvak.log");
    EXPECT_EQ(log.find("[LocalServer]"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "data"));
}

}  // namespace
