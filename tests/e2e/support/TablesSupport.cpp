/*
 * Prepares a real server for the table tests and drives extra players against it over REST, with
 * no game of their own. On PostgreSQL a test gets a schema of its own, named in the connection URL
 * and dropped at the end. The relays are attached before the server starts and are destroyed only
 * after the base fixture's tear-down. The table helpers build on one another: accounts come first,
 * then a table, its seats, joins and readiness. Most helpers check answers with EXPECT, so a
 * failed step is recorded and the test goes on with empty ids.
 */
#include "e2e/support/TablesSupport.h"

#include <curl/curl.h>

#include <random>

#include "server/store/Database.h"
#include "services/Global.h"

namespace rv::test {
namespace {

// Digits only, at most 20 of them, so that "e2e_" plus the suffix is a valid schema name without
// quoting.
std::string RandomSuffix() {
    std::random_device rd;
    return std::to_string(rd()) + std::to_string(rd());
}

}  // namespace

// The result becomes the last part of the test's name, where gtest accepts only letters, digits
// and underscores.
std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

void TablesTest::SetUp() {
    MenuTest::SetUp();
}

// For "sqlite" the configuration stays as it came. GTEST_SKIP returns from this function before
// pgSchema_ is set, so TearDown then has no schema to drop.
void TablesTest::ConfigureServer(server::ServerConfig& cfg) {
    if (GetParam() != "postgres") return;
    const char* pg = std::getenv("RUVAK_TEST_PG_URL");
    if (!pg || !*pg) GTEST_SKIP() << "RUVAK_TEST_PG_URL is not set; PostgreSQL variant skipped";
    pgSchema_ = "e2e_" + RandomSuffix();
    // The schema must exist before the server connects, because the server's URL only selects it.
    server::OpenDatabase(pg)->Open({})->ExecScript("CREATE SCHEMA " + pgSchema_);
    std::string base = pg;
    // A URL without a query gains "?options=...", one that has a query "&options=...". The inner
    // "=" is written %3D because it belongs to the option's value. Unqualified table names then
    // resolve to this test's schema.
    cfg.db =
        base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + pgSchema_;
}

void TablesTest::BeforeStart(server::Server& s) {
    relays_ = std::make_unique<server::Relays>(server::RelayOptions{}, s.roomBindings());
    relays_->Register(s.upgrades());
}

void TablesTest::TearDown() {
    // The relays' connections run on the listener's threads: they end first.
    StopGame();
    // Null when the set-up ended before BeforeStart ran.
    if (relays_) relays_->Shutdown();
    MenuTest::TearDown();
    relays_.reset();
    // Dropped last, once the server has been torn down. A failing drop is swallowed so that it
    // does not fail the test.
    if (!pgSchema_.empty()) {
        try {
            server::OpenDatabase(std::getenv("RUVAK_TEST_PG_URL"))
                ->Open({})
                ->ExecScript("DROP SCHEMA " + pgSchema_ + " CASCADE");
        } catch (const std::exception&) {
        }
    }
}

// The request goes out with an empty token, as the account has none yet. Guest games sign in with
// this same password, "pw-1".
Player TablesTest::NewPlayer(const std::string& name) {
    Player p;
    p.name = name;
    p.device = "device-" + name;
    auto j = Rest(
        "POST", "/ApisList/signUp",
        {{"Username", name}, {"Email", name + "@example.com"}, {"Password", "pw-1"}, {"DeviceId", p.device}},
        p);
    EXPECT_TRUE(j.is_object() && j["Response"].value("Status", -1) == 1) << j.dump();
    if (j.is_object()) {
        p.id = j["Response"].value("UserId", "");
        p.token = j["Response"].value("SessionToken", "");
    }
    return p;
}

nlohmann::json TablesTest::Rest(const std::string& method, const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& fields,
                                const Player& p) {
    // With exceptions off, text that is not JSON gives a discarded value; is_object() is false for
    // it, which is what callers test.
    return nlohmann::json::parse(ServerCall(method, path, fields, p.token), nullptr, false);
}

std::string TablesTest::CreateTable(const Player& host, bool league) {
    auto r = R("POST", "/v2/rooms/" + host.id + "?league=" + (league ? "true" : "false"), {}, host);
    // A missing "Error" counts as true, so an incomplete answer fails here too.
    EXPECT_EQ(r.value("Error", true), false) << r.dump();
    return r.value("RoomId", "");
}

void TablesTest::SetUpSeat(const Player& host, const std::string& room, int slot, const std::string& type,
                           const std::string& key) {
    // The key travels in the query and may hold any character: "open sesame" is sent as
    // "open%20sesame". The buffer belongs to curl and goes back through curl_free.
    char* k = curl_easy_escape(nullptr, key.c_str(), int(key.size()));
    std::string encoded = k ? k : "";
    curl_free(k);
    auto r = R(
        "POST",
        "/v2/rooms/" + room + "/slots?slot_id=" + std::to_string(slot) + "&key=" + encoded + "&type=" + type,
        {}, host);
    EXPECT_EQ(r.value("Error", true), false) << r.dump();
}

void TablesTest::JoinSeat(const Player& p, const std::string& room, int slot, const std::string& password) {
    std::vector<std::pair<std::string, std::string>> q = {
        {"UserId", p.id}, {"RoomId", room}, {"SlotId", std::to_string(slot)}};
    if (!password.empty()) q.emplace_back("Password", password);
    auto r = R("GET", "/ApisList/roomjoinaftersearch", q, p);
    EXPECT_EQ(r.value("Error", true), false) << r.dump();
}

void TablesTest::DeclareReady(const Player& p) {
    auto r = Rest("POST", "/v2/users/" + p.id + "/ready", {}, p);
    EXPECT_TRUE(r.is_object()) << "ready of " << p.name;
}

std::string TablesTest::TableOf(const Player& host, bool league,
                                const std::vector<std::pair<std::string, std::string>>& seats) {
    std::string room = CreateTable(host, league);
    // Seat 0 is the host's, so seats[0] describes slot 1; entries after the third are ignored.
    for (size_t i = 0; i < seats.size() && i < 3; ++i)
        SetUpSeat(host, room, int(i) + 1, seats[i].first, seats[i].second);
    return room;
}

// Player i sits in seat i, so four[3] leaving is what frees seat 3. The leave comes after the room
// is named, when the game already runs.
std::string TablesTest::RunningTableWithAFreeSeat(const std::string& prefix) {
    std::vector<Player> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(NewPlayer(prefix + std::to_string(i)));
    std::string room = TableOf(four[0], false, {{"public", "0"}, {"public", "0"}, {"public", "0"}});
    for (int s = 1; s <= 3; ++s)
        JoinSeat(four[size_t(s)], room, s);
    for (const auto& p : four)
        DeclareReady(p);
    auto named = R("POST", "/Challenge/setPhotonId", {{"RoomId", room}, {"PhotonId", "eu"}}, four[0]);
    EXPECT_EQ(named.value("Error", true), false) << named.dump();
    auto left = R("GET", "/ApisList/leaveGame",
                  {{"RoomId", room}, {"UserId", four[3].id}, {"FairPlayStatus", "0"}}, four[3]);
    EXPECT_EQ(left.value("Error", true), false);
    return room;
}

Player TablesTest::SignedInGame(const std::string& name) {
    LanguageChosen("device-" + name);
    StartGame("device-" + name);
    EXPECT_TRUE(WaitFor("Login"));
    SignUpThroughScreens(name, "pw-of-" + name);
    SkipTutorial();
    EXPECT_TRUE(WaitFor("MainMenu"));
    Player p;
    p.name = name;
    p.id = Global::MyProfile->userId;
    p.token = app->prefs().GetString("SessionToken");
    p.device = "device-" + name;
    return p;
}

// Reads the lower-case "response", so R() cannot be used here. Only the first of the player's room
// slots is looked at.
std::string TablesTest::ServerTableOf(const Player& p) {
    auto r = Rest("GET", "/v2/users/" + p.id + "/status", {}, p);
    if (!r.is_object() || !r.contains("response")) return "";
    const auto& slots = r["response"].value("room_slots", nlohmann::json::array());
    return slots.empty() ? "" : slots[0].value("room_id", "");
}

// Writes past the server, through the URL it uses itself, so on PostgreSQL the test's own schema
// is hit. A running game keeps its old count until it fetches the profile again.
void TablesTest::SetFinishedGames(const std::string& userId, int games) {
    server::OpenDatabase(srv->config().db)
        ->Open({})
        ->ExecScript("UPDATE user_stats SET games_finished = " + std::to_string(games) +
                     " WHERE user_id = " + userId);
}

}  // namespace rv::test
