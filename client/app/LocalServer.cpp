#include "app/LocalServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Log.h"

namespace rv {

namespace fs = std::filesystem;

namespace {

bool IsExecutable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Waits up to `seconds` for the child to end; true when it has (and has been reaped).
bool WaitForExit(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

}  // namespace

std::string LocalServer::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return std::string(x) + "/ruvak";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/ruvak";
    return "ruvak-data";
}

std::string LocalServer::FindServerProgram() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = self.parent_path();
        // Installed side by side, or the build tree: build/<preset>/client/ruvak and build/<preset>/server/.
        for (const fs::path& p : {dir / "ruvak-server", dir.parent_path() / "server" / "ruvak-server"})
            if (IsExecutable(p)) return p.string();
    }
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        size_t start = 0;
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            std::string d = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!d.empty() && IsExecutable(fs::path(d) / "ruvak-server"))
                return (fs::path(d) / "ruvak-server").string();
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return {};
}

std::optional<std::string> LocalServer::Start(const std::string& dataDir) {
    std::string program = FindServerProgram();
    if (program.empty()) {
        Log::Error("[LocalServer] ruvak-server was not found beside the game or on the PATH");
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    ::chmod(dataDir.c_str(), 0700);  // the accounts database lives here
    const std::string portFile = dataDir + "/server.port";
    fs::remove(portFile, ec);
    const std::string logFile = dataDir + "/ruvak-server.log";

    // Everything the child needs is prepared before fork(): after it, only exec-safe calls are made.
    // One player on loopback: two network threads are plenty.
    std::vector<std::string> args{program,      "--listen", "127.0.0.1:0", "--threads", "2",
                                  "--data-dir", dataDir,    "--port-file", portFile};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_t parent = ::getpid();

    pid_t pid = ::fork();
    if (pid < 0) {
        if (logFd >= 0) ::close(logFd);
        Log::Error("[LocalServer] could not start ruvak-server");
        return std::nullopt;
    }
    if (pid == 0) {
        // The server goes when the game goes, even when the game is killed; and it has its own process
        // group, so that Ctrl-C in a terminal reaches the game, which then stops the server in order.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        ::setpgid(0, 0);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        if (logFd >= 0) {
            ::dup2(logFd, 1);
            ::dup2(logFd, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (logFd >= 0) ::close(logFd);
    pid_ = pid;

    // The server writes its port once it listens (SQLite set-up and migrations come first).
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Log::Errorf("[LocalServer] ruvak-server stopped at once; see ", logFile);
            return std::nullopt;
        }
        std::ifstream in(portFile);
        int port = 0;
        if (in >> port && port > 0 && port < 65536) {
            std::string url = "http://127.0.0.1:" + std::to_string(port);
            Log::Infof("[LocalServer] started ruvak-server (pid ", pid_, ") at ", url, ", data in ", dataDir);
            return url;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Log::Errorf("[LocalServer] ruvak-server did not come up; see ", logFile);
    Stop();
    return std::nullopt;
}

void LocalServer::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, 10)) {
        Log::Error("[LocalServer] ruvak-server did not stop; killing it");
        ::kill(pid_, SIGKILL);
        WaitForExit(pid_, 5);
    }
    Log::Infof("[LocalServer] stopped ruvak-server (pid ", pid_, ")");
    pid_ = -1;
}

}  // namespace rv
