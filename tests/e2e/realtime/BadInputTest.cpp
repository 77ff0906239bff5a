// Bad input on the room service, one row per case: each closes or refuses only the offending connection,
// and the service keeps serving the others and new ones.
#include <gtest/gtest.h>

#include <mutex>

#include "e2e/support/RelayHarness.h"
#include "platform/net/Transport.h"

namespace rv::test {
namespace {

// A connection that sends whatever text frames it is given: what a broken or hostile client would do.
class RawConnection {
public:
    // The callbacks are all in place before Open, so no event can be missed. They take the mutex
    // because the transport may call them from another thread than the test's.
    RawConnection(const std::string& address, const std::string& token)
        : transport_(net::MakeWebSocketTransport()) {
        net::NetTransport::Sink sink;
        sink.opened = [this] {
            std::lock_guard l(m_);
            open_ = true;
        };
        sink.text = [this](std::string t) {
            std::lock_guard l(m_);
            // Parsing without exceptions turns bad text into a discarded value, which Find skips
            // because it isn't an object.
            frames_.push_back(nlohmann::json::parse(t, nullptr, false));
        };
        sink.closed = [this](const net::TransportClosed& c) {
            std::lock_guard l(m_);
            closed_ = c;
        };
        auto ep = net::ParseServiceAddress(address, "/realtime");
        // The user is fixed by the token in this header, before any frame is sent. That is why a
        // hello naming user 2 on user 9's connection can be refused.
        transport_->Open(*ep, {{"Authorization", "Bearer " + token}}, net::NetTiming{}, std::move(sink));
    }
    // The callbacks hold this. Members are destroyed in reverse order, so transport_ goes last,
    // after the mutex and the frames; detaching here happens while they all still exist.
    ~RawConnection() { transport_->Detach(); }
    void Send(const std::string& text) { transport_->Send(text); }
    bool open() {
        std::lock_guard l(m_);
        return open_;
    }
    // Returns a copy made under the lock, so the caller can read it while callbacks go on.
    std::optional<net::TransportClosed> closed() {
        std::lock_guard l(m_);
        return closed_;
    }
    // The first frame with this "op", if any has come.
    std::optional<nlohmann::json> Find(const std::string& op) {
        // Frames are never removed, so a later call finds the same first match again.
        std::lock_guard l(m_);
        for (const auto& f : frames_)
            if (f.is_object() && f.value("op", "") == op) return f;
        return std::nullopt;
    }

private:
    std::unique_ptr<net::NetTransport> transport_;
    std::mutex m_;
    bool open_ = false;
    std::vector<nlohmann::json> frames_;
    std::optional<net::TransportClosed> closed_;
};

// One row of the table. A join needs a hello first, as OperationBeforeHello shows, so join is set
// only together with hello. errorCode matters only when closeCode is 0.
struct BadCase {
    const char* name;
    bool hello;  // say hello first
    bool join;   // and join the room
    std::vector<std::string> frames;
    int closeCode;  // expected close code; 0: the connection stays and gets an error
    int errorCode;  // expected "error" code when it stays
};

// Values sit just past a limit where they can: the key has 65 bytes against 64, and
// 18446744073709551615 fits an unsigned 64-bit integer but not a signed one. The 9000-character
// property gets error 9 and not close code 1009, so it passes the frame limit that the
// 20000-character argument breaks. FloodOfFrames has no frames here because the test sends them
// itself.
const BadCase kCases[] = {
    {"NotJson", true, true, {"{nope"}, 1007, 0},
    {"NotAnObject", true, true, {"[1,2,3]"}, 1007, 0},
    {"NoOperation", true, true, {R"({"name":"x"})"}, 1002, 0},
    {"UnknownOperation", true, true, {R"({"op":"teleport"})"}, 1002, 0},
    {"OperationBeforeHello", false, false, {R"({"op":"join_room","name":"t"})"}, 1002, 0},
    {"HelloTwice", true, false, {R"({"op":"hello","v":1})"}, 1002, 0},
    {"WrongProtocolVersion", false, false, {R"({"op":"hello","v":99})"}, 4004, 0},
    {"HelloNamingAnotherUser", false, false, {R"({"op":"hello","v":1,"user":"2"})"}, 4003, 0},
    {"FieldOfTheWrongType", true, false, {R"({"op":"join_room","name":17})"}, 1002, 0},
    {"ControlCharacterInARoomName", true, false, {"{\"op\":\"join_room\",\"name\":\"a\\u0001b\"}"}, 1002, 0},
    {"OversizedFrame",
     true,
     true,
     {R"({"op":"rpc","view":1001,"method":"OnDoAction","args":[")" + std::string(20000, 'x') + R"("]})"},
     1009,
     0},
    {"CallWithAFloatArgument",
     true,
     true,
     {R"({"op":"rpc","view":1001,"method":"OnDoAction","args":[1.5]})"},
     1002,
     0},
    {"CallWithANestedArgument",
     true,
     true,
     {R"({"op":"rpc","view":1001,"method":"OnDoAction","args":[[1]]})"},
     1002,
     0},
    {"CallWithABadMethodName",
     true,
     true,
     {R"({"op":"rpc","view":1001,"method":"On Do","args":[]})"},
     1002,
     0},
    {"PropertiesThatAreNotAnObject", true, true, {R"({"op":"set_props","props":[1]})"}, 1002, 0},
    {"CallWithAnArgumentBeyond64Bits",
     true,
     true,
     {R"({"op":"rpc","view":1001,"method":"OnDoAction","args":[18446744073709551615]})"},
     1002,
     0},
    {"PropertyWithAnEmptyKey", true, true, {R"({"op":"set_props","props":{"":1}})"}, 1002, 0},
    // Sizes over the limits of the properties are refusals that keep the connection, as is a value too long.
    {"PropertiesNestedTooDeeply",
     true,
     true,
     {R"({"op":"set_props","props":{"k":[[[[[[[[[[1]]]]]]]]]]}})"},
     0,
     9},
    {"PropertyKeyOver64Bytes",
     true,
     true,
     {R"({"op":"set_props","props":{")" + std::string(65, 'k') + R"(":1}})"},
     0,
     9},
    {"CallOnAnObjectOutsideTheRoom",
     true,
     true,
     {R"({"op":"rpc","view":999999,"method":"OnDoAction","args":[0]})"},
     0,
     8},
    {"CallOutsideAnyRoom",
     true,
     false,
     {R"({"op":"rpc","view":1001,"method":"OnDoAction","args":[0]})"},
     0,
     7},
    {"PropertiesTooLarge",
     true,
     true,
     {R"({"op":"set_props","props":{"big":")" + std::string(9000, 'y') + R"("}})"},
     0,
     9},
    {"FloodOfFrames", true, false, {}, 1008, 0},
};

class BadInputTest : public RelayTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInputTest, OnlyTheOffendingConnectionSuffers) {
    const BadCase& bc = GetParam();
    constexpr const char* kRoom = "table-bad";
    // Two well-behaved members share the room, so the test can see both what they notice of the
    // bad connection and whether they still reach each other.
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);

    RawConnection raw(address(), TokenOf(9));
    ASSERT_TRUE(RunUntil([&] { return raw.open(); }));
    if (bc.hello) {
        raw.Send(R"({"op":"hello","v":1})");
        // Waiting for the welcome makes sure that a later close or error comes from the bad frame
        // and not from the greeting.
        ASSERT_TRUE(RunUntil([&] { return raw.Find("welcome").has_value(); }));
    }
    if (bc.join) {
        raw.Send(std::string(R"({"op":"join_room","name":")") + kRoom + "\"}");
        // Member a must have counted three players before the bad frame goes out. Otherwise the
        // later wait for a count of two could succeed before the join was even noticed.
        ASSERT_TRUE(RunUntil([&] { return raw.Find("joined").has_value() && a.PlayerCount() == 3; }));
    }
    if (std::string(bc.name) == "FloodOfFrames") {
        // All 400 frames are queued without running the loop in between, so they arrive as a
        // burst. The operation itself is valid; only the rate is wrong.
        for (int i = 0; i < 400; ++i)
            raw.Send(R"({"op":"leave_room"})");
    }
    for (const auto& f : bc.frames)
        raw.Send(f);

    if (bc.closeCode) {
        ASSERT_TRUE(RunUntil([&] { return raw.closed().has_value(); })) << "the connection was not closed";
        auto c = *raw.closed();
        // The kind tells a deliberate close by the service from a connection that merely broke,
        // which would also fill closed().
        EXPECT_EQ(c.kind, net::TransportClosed::Kind::ClosedByServer);
        EXPECT_EQ(c.code, bc.closeCode) << c.reason << c.detail;
        if (bc.join) {
            // Closing the connection must also take its player out of the room, bringing the count
            // from three back to two.
            EXPECT_TRUE(RunUntil([&] { return a.PlayerCount() == 2; })) << "the closed member still counts";
        }
    } else {
        ASSERT_TRUE(RunUntil([&] { return raw.Find("error").has_value(); }));
        EXPECT_EQ(raw.Find("error")->value("code", 0), bc.errorCode);
        // An error could be followed by a close, so a little time passes before the connection is
        // checked for still being open.
        RunFor(0.05);
        EXPECT_FALSE(raw.closed().has_value()) << "a refusal keeps the connection";
    }

    // The members it shared the room with still talk, and newcomers are served.
    std::vector<int> got;
    // The handler is set only now, so got starts empty and collects just the calls that b receives
    // from here on.
    b.onRpc = [&](const net::NetObject&, int, const std::string&, const net::NetArgs& args) {
        got.push_back(std::get<int32_t>(args.at(0)));
    };
    ASSERT_TRUE(a.Rpc(*a.LocalViewId(), "OnDoAction", {int32_t(5)}));
    EXPECT_TRUE(RunUntil([&] { return got == std::vector<int>{5}; }));
    // User 3 joins the same room, which shows that the room itself still takes players after the
    // bad input.
    auto& c = InRoom(3, kRoom);
    EXPECT_TRUE(c.InRoom());
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) {
                             // The row name becomes the end of the test name, so names must be
                             // unique and made of letters, digits or underscores.
                             return std::string(i.param.name);
                         });

// The service must stamp a call with the actor number of the connection it came from and ignore
// any "from" field in the frame.
TEST_F(RelayTest, AForgedSenderIsReplacedByTheRealOne) {
    constexpr const char* kRoom = "table-forge";
    auto& a = InRoom(1, kRoom);
    auto& b = InRoom(2, kRoom);
    RawConnection raw(address(), TokenOf(9));
    ASSERT_TRUE(RunUntil([&] { return raw.open(); }));
    raw.Send(R"({"op":"hello","v":1})");
    raw.Send(std::string(R"({"op":"join_room","name":")") + kRoom + "\"}");
    // Hello and join were sent back to back, so this one wait covers both. It also makes sure that
    // b knows the third player before the call arrives.
    ASSERT_TRUE(RunUntil([&] { return raw.Find("joined").has_value() && b.PlayerCount() == 3; }));
    int rawActor = raw.Find("joined")->value("actor", 0);
    // Zero stands for no call yet, which works because real actor numbers are not zero.
    int from = 0;
    // Member b does the listening, being neither the real sender nor the one being impersonated,
    // so the number it gets is the one the service passes on.
    b.onRpc = [&](const net::NetObject&, int sender, const std::string&, const net::NetArgs&) {
        from = sender;
    };
    // Claims to come from member a, on a's object.
    raw.Send(R"({"op":"rpc","from":)" + std::to_string(a.LocalActorNumber()) + R"(,"view":)" +
             std::to_string(*a.LocalViewId()) + R"(,"method":"OnDoAction","args":[11,0]})");
    ASSERT_TRUE(RunUntil([&] { return from != 0; }));
    EXPECT_EQ(from, rawActor);
}

}  // namespace
}  // namespace rv::test
