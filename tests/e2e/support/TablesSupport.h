// What the online-table tests share: the menu tests' real server and game, on SQLite or on PostgreSQL (the
// test parameter), with the realtime and chat relays on its port bound to its table service, and REST
// helpers for the other players that a test drives without a game of their own.
#pragma once

#include <nlohmann/json.hpp>

#include "e2e/support/MenuSupport.h"
#include "server/realtime/Relays.h"

namespace rv::test {

struct Player {
    std::string id;
    std::string token;
    std::string name;
    std::string device;
};

class TablesTest : public MenuTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;
    void ConfigureServer(server::ServerConfig& cfg) override;
    void BeforeStart(server::Server& s) override;

    // A new account made on the server (not through a game).
    Player NewPlayer(const std::string& name);
    // A request of a player: `method` "GET" (values in the query) or "POST" (form fields; none = the
    // device's one zero byte). The parsed answer, or null.
    nlohmann::json Rest(const std::string& method, const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& fields, const Player& p);
    // The "Response" object of an upper-case answer.
    nlohmann::json R(const std::string& method, const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& fields, const Player& p) {
        auto j = Rest(method, path, fields, p);
        return j.is_object() ? j.value("Response", nlohmann::json()) : nlohmann::json();
    }
    std::string CreateTable(const Player& host, bool league);
    void SetUpSeat(const Player& host, const std::string& room, int slot, const std::string& type,
                   const std::string& key);
    void JoinSeat(const Player& p, const std::string& room, int slot, const std::string& password = "");
    void DeclareReady(const Player& p);
    void SetFinishedGames(const std::string& userId, int games);
    // A table of `host` with the three other seats set up as given (type, key).
    std::string TableOf(const Player& host, bool league,
                        const std::vector<std::pair<std::string, std::string>>& seats);
    // A table whose game runs (its four players ready and its room named) and whose seat 3 has just been
    // left.
    std::string RunningTableWithAFreeSeat(const std::string& prefix);

    // The game on this process: a new account signed up through its screens, at the main menu. The
    // returned player holds that account's id and session token.
    Player SignedInGame(const std::string& name);
    // The table the server seats `p` at ("" when none).
    std::string ServerTableOf(const Player& p);

    server::Relays& relays() { return *relays_; }

private:
    std::unique_ptr<server::Relays> relays_;
    std::string pgSchema_;
};

std::string BackendName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace rv::test
