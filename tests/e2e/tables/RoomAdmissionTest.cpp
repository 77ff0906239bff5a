// The realtime rooms and chat channels of the game server admit exactly the users seated at their table:
// the room the table service names, nobody unseated, and nobody after leaving the table.
#include "e2e/support/TablesSupport.h"
#include "platform/net/ChatClient.h"
#include "platform/net/RealtimeClient.h"
#include "server/realtime/RoomHub.h"

namespace rv::test {
namespace {

class RoomAdmissionTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        if (IsSkipped()) return;
        AppOptions o;
        o.headless = true;
        o.virtualTime = true;
        o.configDir = (dir / "net").string();
        app = std::make_unique<Application>(o);
    }
    // Runs frames with virtual time held to real time, so that the server's answers have their chance.
    bool Net(const std::function<bool()>& condition, double seconds = 5) {
        uint64_t hold = app->net().Begin(0);
        bool ok = app->RunUntil(condition, seconds);
        app->net().End(hold);
        return ok;
    }
    net::RealtimeClient& Realtime(const Player& p) {
        rt_.push_back(std::make_unique<net::RealtimeClient>(
            net::RealtimeSettings{.serverAddress = serverAddress(), .token = p.token}));
        auto& c = *rt_.back();
        EXPECT_TRUE(c.ConnectUsingSettings());
        EXPECT_TRUE(Net([&] { return c.IsConnectedToMaster(); })) << p.name;
        return c;
    }
    // Tries to join `room`; the refusal code, or 0 once joined.
    int JoinCode(net::RealtimeClient& c, const std::string& room) {
        int code = -1;
        c.onJoinRoomFailed = [&](int x, const std::string&) { code = x; };
        EXPECT_TRUE(c.JoinOrCreateRoom(room, {.isVisible = false, .maxPlayers = 4}));
        EXPECT_TRUE(Net([&] { return code != -1 || c.InRoom(); }));
        c.onJoinRoomFailed = nullptr;
        return c.InRoom() ? 0 : code;
    }
    // Whether `p` may subscribe to the chat channel `channel`.
    std::optional<bool> Subscribes(const Player& p, const std::string& channel) {
        chats_.push_back(std::make_unique<net::ChatClient>(
            net::ChatSettings{.serverAddress = serverAddress(), .token = p.token}));
        auto& c = *chats_.back();
        std::optional<bool> ok;
        c.onSubscribed = [&ok](const std::string&, bool x) { ok = x; };
        EXPECT_TRUE(c.Connect(kAppId, "1.0", p.id));
        EXPECT_TRUE(Net([&] { return c.IsConnected(); }));
        EXPECT_TRUE(c.Subscribe(channel));
        EXPECT_TRUE(Net([&] { return ok.has_value(); }));
        return ok;
    }
    void TearDown() override {
        rt_.clear();
        chats_.clear();
        TablesTest::TearDown();
    }

    static constexpr const char* kAppId = "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c";
    std::vector<std::unique_ptr<net::RealtimeClient>> rt_;
    std::vector<std::unique_ptr<net::ChatClient>> chats_;
};

TEST_P(RoomAdmissionTest, OnlyTheSeatedEnterAndALeaverIsEvicted) {
    std::vector<Player> four;
    for (const char* n : {"anna", "bert", "cleo", "dan"})
        four.push_back(NewPlayer(n));
    Player outsider = NewPlayer("eve");
    std::string room = CreateTable(four[0], false);
    for (int s = 1; s <= 3; ++s)
        SetUpSeat(four[0], room, s, "public", "0");
    for (int s = 1; s <= 3; ++s)
        JoinSeat(four[s], room, s);
    for (const auto& p : four)
        DeclareReady(p);

    // Before the table has a room, no name is open: not even a seated user may make one up.
    auto& early = Realtime(four[1]);
    EXPECT_EQ(JoinCode(early, "t" + room + "-made-up"), int(server::RoomError::NotSeated));

    auto named = R("POST", "/Challenge/setPhotonId", {{"RoomId", room}, {"PhotonId", "eu"}}, four[0]);
    ASSERT_EQ(named.value("Error", true), false) << named.dump();
    std::string name = named["PhotonId"];

    auto& host = Realtime(four[0]);
    EXPECT_EQ(JoinCode(host, name), 0) << "bound before the answer";
    auto& guest = Realtime(four[2]);
    EXPECT_EQ(JoinCode(guest, name), 0);
    auto& stranger = Realtime(outsider);
    EXPECT_EQ(JoinCode(stranger, name), int(server::RoomError::NotSeated));
    EXPECT_EQ(Subscribes(outsider, name), std::optional<bool>(false));
    EXPECT_EQ(Subscribes(four[3], name), std::optional<bool>(true));

    std::optional<net::DisconnectCause> cause;
    guest.onDisconnected = [&](net::DisconnectCause c) { cause = c; };
    auto left = R("GET", "/ApisList/leaveGame",
                  {{"RoomId", room}, {"UserId", four[2].id}, {"FairPlayStatus", "0"}}, four[2]);
    EXPECT_EQ(left.value("Error", true), false);
    ASSERT_TRUE(Net([&] { return cause.has_value() && host.PlayerCount() == 1; }));
    EXPECT_EQ(*cause, net::DisconnectCause::NotSeated);
    EXPECT_TRUE(relays().realtime().hub().ConnectionCount() > 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RoomAdmissionTest, ::testing::Values("sqlite", "postgres"), BackendName);

}  // namespace
}  // namespace rv::test
