// The network clients on their own: addresses, the resend mapping, how connection ends are reported, the
// order of room events, outstanding work against the virtual clock, and frames a broken or hostile
// server could send. The server side is scripted here because our server never sends such frames; the
// clients against the real server are tested end to end in tests/e2e.
#include <gtest/gtest.h>

#include <deque>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/net/ChatClient.h"
#include "platform/net/RealtimeClient.h"

namespace rv::net {
namespace {

using nlohmann::json;

// Stands in for the connection: the test plays the network thread and the server.
struct Script {
    // Filled by Open with the client's callbacks; the test calls them to play the server, so it
    // has to connect first.
    NetTransport::Sink sink;
    std::vector<json> sent;
    bool closeAsked = false;
    bool detached = false;
    NetEndpoint endpoint;
    NetTransport::Headers headers;
    NetTiming timing;
};

class ScriptedTransport final : public NetTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    void Open(const NetEndpoint& ep, const Headers& h, const NetTiming& t, Sink sink) override {
        s_->endpoint = ep;
        s_->headers = h;
        s_->timing = t;
        s_->sink = std::move(sink);
    }
    // The text is parsed right away, so a message that is not valid JSON throws here, and tests
    // can compare whole messages without depending on key order.
    void Send(std::string text) override { s_->sent.push_back(json::parse(text)); }
    void Close() override { s_->closeAsked = true; }
    void Detach() override { s_->detached = true; }

private:
    // Shared with the fixture, so the recorded state can still be read after the client has let go
    // of its transport.
    std::shared_ptr<Script> s_;
};

class NetClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetQuiet(true);
        AppOptions o;
        o.configDir = ::testing::TempDir();
        app_ = std::make_unique<Application>(o);
    }
    RealtimeSettings Settings() {
        RealtimeSettings s;
        // The address only has to parse: the transport below opens no socket.
        s.serverAddress = "http://127.0.0.1:9";
        s.token = "secret-token";
        // A member cannot be captured by copy directly, so a local copy is made. The factory then
        // holds the Script itself and not a pointer to the fixture.
        auto script = script_;
        s.transport = [script] { return std::make_unique<ScriptedTransport>(script); };
        return s;
    }
    void Frame(const json& j) { FrameText(j.dump()); }
    // Takes raw text so that a test can also deliver something that is not JSON. The frame run
    // afterwards gives the client its turn, so callers can check the outcome as soon as this
    // returns.
    void FrameText(const std::string& t) {
        if (script_->sink.text) script_->sink.text(t);
        app_->RunFrame();
    }
    void Opened() {
        script_->sink.opened();
        app_->RunFrame();
    }
    // Connects and joins a room of two: this client is actor 2, actor 1 is the master.
    void Joined(RealtimeClient& c) {
        // A failing ASSERT leaves only this helper, not the test that called it; that test goes on
        // with a client that is not in the room.
        ASSERT_TRUE(c.ConnectUsingSettings());
        Opened();
        Frame({{"op", "welcome"}, {"v", 1}, {"user", "7"}, {"region", "eu"}});
        ASSERT_TRUE(c.JoinOrCreateRoom("t"));
        // The reply must carry the number of the join request, so it is read from the last message
        // sent, directly after the call.
        int64_t seq = script_->sent.back()["seq"];
        Frame({{"op", "joined"},
               {"seq", seq},
               {"room", "t"},
               {"actor", 2},
               {"master", 1},
               {"max", 4},
               {"players", {{{"actor", 1}, {"user", "5"}}, {{"actor", 2}, {"user", "7"}}}},
               {"objects", {{{"view", 1001}, {"owner", 1}}, {{"view", 1002}, {"owner", 2}}}},
               {"props", {{"HostSlot", 0}}}});
        ASSERT_TRUE(c.InRoom());
    }
    // Made together with the fixture, before SetUp runs, so Settings can hand it out at any time
    // in a test.
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    std::unique_ptr<Application> app_;
};

// One address and path with the expected parts. Where ok is false the remaining fields stay empty
// and are not compared.
struct AddressCase {
    std::string address, path;
    bool ok;
    std::string host, port, target;
    bool tls;
};

TEST(NetAddressTest, ServiceAddressesAreReadFromTheServerAddress) {
    // The good rows fix the joining rules: "/base/" and "/chat" give "/base/chat" with a single
    // slash, "chat" gains its leading slash, https without a port gets 443, and the brackets of an
    // IPv6 host are removed. The bad rows have an unsupported scheme, no host, a port that is not
    // a number and an unclosed bracket.
    const AddressCase cases[] = {
        {"http://127.0.0.1:8080", "/realtime", true, "127.0.0.1", "8080", "/realtime", false},
        {"ws://game.example:1/base/", "/chat", true, "game.example", "1", "/base/chat", false},
        {"https://game.example", "/realtime", true, "game.example", "443", "/realtime", true},
        {"http://[::1]:9", "chat", true, "::1", "9", "/chat", false},
        {"ftp://x:1", "/realtime", false, "", "", "", false},
        {"http://", "/realtime", false, "", "", "", false},
        {"http://host:port", "/realtime", false, "", "", "", false},
        {"http://[::1", "/realtime", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        auto ep = ParseServiceAddress(c.address, c.path);
        ASSERT_EQ(ep.has_value(), c.ok) << c.address;
        // A rejected address has no endpoint to look into, and the assertion above has already
        // checked that this was expected.
        if (!ep) continue;
        EXPECT_EQ(ep->host, c.host) << c.address;
        EXPECT_EQ(ep->port, c.port) << c.address;
        EXPECT_EQ(ep->target, c.target) << c.address;
        EXPECT_EQ(ep->tls, c.tls) << c.address;
    }
}

TEST(NetTimingTest, ResendSettingsBecomeKeepAliveAndTimeOut) {
    // The rows fit 100 ms of ping interval per quick resend, held between 100 and 1000, and 500 ms
    // of time-out per allowed resend, at least 1000. For 30 and 4 that gives 3000, cut to 1000,
    // and 2000; for 0 and 0 both lower bounds apply.
    struct Row {
        int quick, max;
        int64_t ping, timeout;
    } rows[] = {{10, 20, 1000, 10000}, {1, 2, 100, 1000}, {30, 4, 1000, 2000}, {0, 0, 100, 1000}};
    for (const auto& r : rows) {
        NetTiming t = TimingFromResends(r.quick, r.max);
        EXPECT_EQ(t.pingIntervalMs, r.ping) << r.quick << "/" << r.max;
        EXPECT_EQ(t.silenceTimeoutMs, r.timeout) << r.quick << "/" << r.max;
        EXPECT_EQ(t.connectTimeoutMs, r.timeout);
        EXPECT_LT(t.pingIntervalMs, t.silenceTimeoutMs) << "a probe gets its chance before the time-out";
    }
}

// The HTTP status matters for a refused connection and the close code for one the server closed;
// the other kinds leave both at 0.
TransportClosed Ended(TransportClosed::Kind kind, int httpStatus = 0, int code = 0) {
    TransportClosed c;
    c.kind = kind;
    c.httpStatus = httpStatus;
    c.code = code;
    return c;
}

TEST(NetCauseTest, ConnectionEndsAreReportedWithTheirCause) {
    using K = TransportClosed::Kind;
    // Refused and ClosedByServer need their number to be told apart: 401 is a rejected login while
    // 503 is a plain failure to connect, and close code 1000 yields the general ClosedByServer.
    // The other kinds map to a cause by themselves.
    struct Row {
        TransportClosed c;
        DisconnectCause cause;
    } rows[] = {
        {Ended(K::Requested), DisconnectCause::DisconnectByClient},
        {Ended(K::ConnectFailed), DisconnectCause::ConnectFailed},
        {Ended(K::Refused, 401), DisconnectCause::AuthenticationRejected},
        {Ended(K::Refused, 503), DisconnectCause::ConnectFailed},
        {Ended(K::ClosedByServer, 0, 1001), DisconnectCause::ServerShutdown},
        {Ended(K::ClosedByServer, 0, 1008), DisconnectCause::ProtocolError},
        {Ended(K::ClosedByServer, 0, 4001), DisconnectCause::ReplacedByNewConnection},
        {Ended(K::ClosedByServer, 0, 4003), DisconnectCause::AuthenticationRejected},
        {Ended(K::ClosedByServer, 0, 4004), DisconnectCause::VersionMismatch},
        {Ended(K::ClosedByServer, 0, 4006), DisconnectCause::NotSeated},
        {Ended(K::ClosedByServer, 0, 1000), DisconnectCause::ClosedByServer},
        {Ended(K::Lost), DisconnectCause::ConnectionLost},
        {Ended(K::TimedOut), DisconnectCause::Timeout},
        {Ended(K::ProtocolError), DisconnectCause::ProtocolError},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NetLink::CauseOf(r.c), r.cause) << ToString(r.cause);
}

TEST_F(NetClientTest, TheHelloCarriesTheVersionAndTheTokenGoesInTheHeaderOnly) {
    RealtimeClient c(Settings());
    // Has to come before connecting, because the timing is handed to the transport in Open. Four
    // quick resends become the 400 ms checked below.
    c.SetQuickResends(4);
    ASSERT_TRUE(c.ConnectToRegion("us"));
    EXPECT_EQ(c.State(), ClientState::Connecting);
    EXPECT_FALSE(c.ConnectUsingSettings()) << "one connection at a time";
    Opened();
    ASSERT_EQ(script_->sent.size(), 1u);
    // The whole message is compared, so a token that found its way into the hello would fail here.
    EXPECT_EQ(script_->sent[0], json({{"op", "hello"}, {"v", 1}, {"region", "us"}}));
    ASSERT_EQ(script_->headers.size(), 1u);
    EXPECT_EQ(script_->headers[0],
              std::make_pair(std::string("Authorization"), std::string("Bearer secret-token")));
    EXPECT_EQ(script_->endpoint.target, "/realtime");
    EXPECT_EQ(script_->timing.pingIntervalMs, 400);
    bool master = false;
    c.onConnectedToMaster = [&] { master = true; };
    Frame({{"op", "welcome"}, {"v", 1}, {"user", "7"}, {"region", "eu"}});
    EXPECT_TRUE(master);
    EXPECT_TRUE(c.IsConnectedToMaster());
    // The region is the one the server names in its welcome, not the "us" that was asked for.
    EXPECT_EQ(c.CloudRegion(), "eu");
}

TEST_F(NetClientTest, AJoinReportsTheRoomFirstAndThenEveryObjectTheOwnOneIncluded) {
    RealtimeClient c(Settings());
    std::vector<std::string> events;
    // Reads the player count inside the callback, which shows that the room is already filled in
    // when the join is reported.
    c.onJoinedRoom = [&] { events.push_back("joined:" + std::to_string(c.PlayerCount())); };
    c.onObjectCreated = [&](const NetObject& o) {
        events.push_back("object:" + std::to_string(o.viewId) + (o.isMine ? ":mine" : ""));
    };
    Joined(c);
    EXPECT_EQ(events, (std::vector<std::string>{"joined:2", "object:1001", "object:1002:mine"}));
    EXPECT_EQ(c.LocalActorNumber(), 2);
    EXPECT_FALSE(c.IsMasterClient());
    EXPECT_EQ(c.OwnerOf(1001), 1);
    // Comes from the object list of the join reply, where view 1002 belongs to actor 2, the local
    // one.
    EXPECT_EQ(c.LocalViewId(), 1002);
    EXPECT_EQ(c.RoomProperties(), json({{"HostSlot", 0}}));
    auto players = c.PlayerList();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_TRUE(players[0].isMaster);
    EXPECT_TRUE(players[1].isLocal);

    // The old master leaves in three separate messages: its object goes, then the player, then the
    // role passes to actor 2. The checks follow the last one.
    Frame({{"op", "object_destroyed"}, {"view", 1001}});
    Frame({{"op", "player_left"}, {"actor", 1}, {"cause", "lost"}});
    Frame({{"op", "master"}, {"actor", 2}});
    EXPECT_TRUE(c.IsMasterClient());
    EXPECT_EQ(c.PlayerCount(), 1);
    Frame({{"op", "from_a_newer_server"}, {"x", 1}});
    EXPECT_TRUE(c.InRoom()) << "operations this client does not know are ignored";
}

TEST_F(NetClientTest, OutstandingRequestsHoldTheVirtualClockUntilAnswered) {
    RealtimeClient c(Settings());
    Joined(c);
    EXPECT_FALSE(app_->net().Busy());
    // The arguments are typed in C++ but travel as a plain JSON array, here [8, "x"].
    ASSERT_TRUE(c.Rpc(1001, "OnDoAction", {int32_t(8), std::string("x")}));
    json call = script_->sent.back();
    EXPECT_EQ(call["args"], json({8, "x"}));
    EXPECT_TRUE(app_->net().Busy());
    ASSERT_TRUE(app_->net().LimitUs().has_value());
    // The limit is an absolute virtual time in microseconds. While the call is open, it may lie no
    // further ahead than the network lead plus 0.1 s of tolerance.
    EXPECT_LE(*app_->net().LimitUs() - app_->timeUs(), int64_t(kNetLeadSeconds * 1e6) + 100000);
    // The answer is matched by its sequence number, and this was the only open request, so the
    // client is idle again.
    Frame({{"op", "ack"}, {"seq", call["seq"]}});
    EXPECT_FALSE(app_->net().Busy());

    ASSERT_TRUE(c.SetRoomProperties({{"RematchData", 1}}));
    EXPECT_TRUE(c.RoomProperties().contains("HostSlot"));
    EXPECT_FALSE(c.RoomProperties().contains("RematchData"))
        << "values are the server's, once it has told them";
    // A property set to null is removed and the others are merged in: {HostSlot: 0} becomes
    // {RematchData: 1}.
    Frame({{"op", "props"}, {"by", 2}, {"props", {{"RematchData", 1}, {"HostSlot", nullptr}}}});
    EXPECT_EQ(c.RoomProperties(), json({{"RematchData", 1}}));
    // Takes the number from the last message sent, so it relies on the client having sent nothing
    // since the property request.
    Frame({{"op", "ack"}, {"seq", script_->sent.back()["seq"]}});
    EXPECT_FALSE(app_->net().Busy());
    // A connection that ends leaves nothing outstanding.
    ASSERT_TRUE(c.Rpc(1001, "OnDoAction", {int32_t(1)}));
    // The call above is deliberately left without an ack, so only the end of the connection can
    // clear it.
    script_->sink.closed(Ended(TransportClosed::Kind::Lost));
    app_->RunFrame();
    EXPECT_FALSE(app_->net().Busy());
}

// Each parameter is the raw text of one frame, delivered to a client that has already joined the
// room.
class HostileFrameTest : public NetClientTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileFrameTest, EndsTheConnectionAsAProtocolErrorAndDropsTheRoom) {
    RealtimeClient c(Settings());
    Joined(c);
    // Optional, so that a callback that never came differs from one with an unexpected cause.
    std::optional<DisconnectCause> cause;
    int destroyed = 0;
    c.onDisconnected = [&](DisconnectCause x) { cause = x; };
    c.onObjectDestroyed = [&](const NetObject&) { ++destroyed; };
    FrameText(GetParam());
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(*cause, DisconnectCause::ProtocolError);
    // The two are views 1001 and 1002 from the join; the client's own object is reported as well.
    EXPECT_EQ(destroyed, 2) << "every object goes with the connection";
    EXPECT_EQ(c.State(), ClientState::Disconnected);
    EXPECT_TRUE(script_->detached);
    EXPECT_TRUE(script_->closeAsked);
    // Whatever the old connection still delivers changes nothing.
    script_->sink.text(R"({"op":"player_joined","actor":9,"user":"1"})");
    app_->RunFrame();
    // The late player_joined would have made this 1 if it had still reached the room.
    EXPECT_EQ(c.PlayerCount(), 0);
}

// In order: text that is not JSON, an array instead of an object, a missing op, an op that is not
// a string, a welcome with neither user nor region, a fractional argument, one that does not fit
// 32 bits (4294967296 is 2 to the power 32), a call without args, and properties given as an
// array.
INSTANTIATE_TEST_SUITE_P(
    Frames, HostileFrameTest,
    ::testing::Values("not json at all", R"([1,2])", R"({"no":"op"})", R"({"op":7})",
                      R"({"op":"welcome","v":1})",
                      R"({"op":"rpc","view":1001,"from":1,"method":"m","args":[1.5]})",
                      R"({"op":"rpc","view":1001,"from":1,"method":"m","args":[4294967296]})",
                      R"({"op":"rpc","view":1001,"from":1,"method":"m"})", R"({"op":"props","props":[1]})"));

TEST_F(NetClientTest, ACallArrivesWithItsObjectAndTypedArguments) {
    RealtimeClient c(Settings());
    Joined(c);
    std::vector<std::string> got;
    c.onRpc = [&](const NetObject& o, int from, const std::string& method, const NetArgs& args) {
        std::string s = std::to_string(o.viewId) + "/" + std::to_string(from) + "/" + method;
        // An argument is either an int32_t or a string. The i and s prefixes keep the type
        // visible, so the number 4 and the text "4" would give different results.
        for (const auto& a : args)
            s += std::holds_alternative<int32_t>(a) ? ":i" + std::to_string(std::get<int32_t>(a))
                                                    : ":s" + std::get<std::string>(a);
        got.push_back(s);
    };
    // The last argument is the smallest 32-bit value, so the lower end of the range must arrive
    // unchanged.
    Frame({{"op", "rpc"},
           {"view", 1002},
           {"from", 1},
           {"method", "OnDoAction"},
           {"args", {4, "AS", -2147483648}}});
    // View 4242 was never in the room. Unlike a malformed frame, such a call is merely skipped, so
    // got keeps its single entry.
    Frame({{"op", "rpc"}, {"view", 4242}, {"from", 1}, {"method", "OnDoAction"}, {"args", {0}}});
    EXPECT_EQ(got, std::vector<std::string>{"1002/1/OnDoAction:i4:sAS:i-2147483648"})
        << "a call on an object gone is dropped";
}

TEST_F(NetClientTest, TheChatClientNamesItselfAndAnswersItsRequests) {
    ChatSettings s;
    s.serverAddress = "http://127.0.0.1:9";
    s.token = "t";
    auto script = script_;
    s.transport = [script] { return std::make_unique<ScriptedTransport>(script); };
    ChatClient chat(s);
    EXPECT_FALSE(chat.Subscribe("x")) << "not connected yet";
    ASSERT_TRUE(chat.Connect("0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c", "1.0", "7"));
    Opened();
    // Compared as a whole: the three values given to Connect appear as app, appVersion and user,
    // and the token is not among them.
    EXPECT_EQ(script_->sent.at(0), json({{"op", "hello"},
                                         {"v", 1},
                                         {"app", "0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c"},
                                         {"appVersion", "1.0"},
                                         {"user", "7"}}));
    Frame({{"op", "welcome"}, {"v", 1}, {"user", "7"}});
    ASSERT_TRUE(chat.IsConnected());
    ASSERT_TRUE(chat.Subscribe("t"));
    EXPECT_TRUE(app_->net().Busy());
    std::vector<std::string> seen;
    // Set after the request was sent but before any reply is delivered, so no event is missed.
    chat.onSubscribed = [&](const std::string& ch, bool ok) {
        seen.push_back(ch + (ok ? ":ok" : ":refused"));
    };
    chat.onMessage = [&](const std::string& ch, const std::string& from, const json& m) {
        seen.push_back(ch + ":" + from + ":" + m.dump());
    };
    // Does two things at once: the seq settles the open request and the channel is reported as
    // subscribed.
    Frame({{"op", "subscribed"}, {"channel", "t"}, {"seq", script_->sent.back()["seq"]}});
    EXPECT_FALSE(app_->net().Busy());
    Frame({{"op", "message"}, {"channel", "t"}, {"sender", "5"}, {"msg", {{"id", "1"}}}});
    // A refusal arrives as an error that names the request and the channel. It reaches the same
    // onSubscribed callback with false, and "u" does not enter the channel list.
    Frame({{"op", "error"}, {"req", "subscribe"}, {"channel", "u"}, {"code", 5}});
    EXPECT_EQ(seen, (std::vector<std::string>{"t:ok", R"(t:5:{"id":"1"})", "u:refused"}));
    EXPECT_EQ(chat.SubscribedChannels(), std::vector<std::string>{"t"});
}

}  // namespace
}  // namespace rv::net
