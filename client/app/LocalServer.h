// The game server that the game starts for itself when no server address is configured: ruvak-server on
// loopback, on a port the system picks, with its SQLite database in the user's data folder. It is stopped
// when the game ends, and dies with the game should the game be killed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace rv {

class LocalServer {
public:
    LocalServer() = default;
    ~LocalServer() { Stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // The user's data folder for the game: $XDG_DATA_HOME/ruvak, or ~/.local/share/ruvak.
    static std::string DefaultDataDir();
    // ruvak-server beside this program, in the build tree next to it, or on the PATH; empty when none.
    static std::string FindServerProgram();

    // Starts the server with its data in `dataDir`; its address once it listens, or none (logged) when it
    // cannot be found or does not come up.
    std::optional<std::string> Start(const std::string& dataDir);
    // Asks the server to shut down and waits for it (it is killed if it takes too long).
    void Stop();
    bool Running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace rv
