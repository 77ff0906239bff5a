// The frame reader on bytes, one row per case: what it makes of well-formed and malformed client input,
// whole and split at every byte boundary (the events must not depend on how the bytes arrive).
#include <gtest/gtest.h>

#include <vector>

#include "server/WsClient.h"
#include "server/realtime/WsFrames.h"

namespace rv::server::test {
namespace {

// The events of `chunks` fed in turn, as text: "Text:hi", "Ping:x", "Close:1000:bye", "TooBig", "Binary",
// "Fail:1002". Stops after a failure.
std::vector<std::string> Events(const std::vector<std::string>& chunks, size_t maxMessage) {
    // One reader serves all chunks, since it must remember a half-received message from one call
    // to the next.
    WsReader reader(maxMessage);
    // Holds the bytes that the reader has not consumed yet; the next chunk is appended to them.
    std::string buf;
    std::vector<std::string> out;
    for (const auto& chunk : chunks) {
        buf += chunk;
        // One chunk may hold several frames, so the reader is asked again until it needs more
        // bytes.
        for (;;) {
            size_t used = 0;
            WsEvent e = reader.Next(buf.data(), buf.size(), used);
            EXPECT_LE(used, buf.size());
            using K = WsEvent::Kind;
            // Copied before the erase below, which moves the bytes that the event's text may point
            // into.
            std::string text(e.text);
            switch (e.kind) {
                // This break leaves only the switch; the loop ends after the erase.
                case K::NeedMore:
                    break;
                case K::Text:
                    out.push_back("Text:" + text);
                    break;
                case K::Binary:
                    out.push_back("Binary");
                    break;
                case K::Ping:
                    out.push_back("Ping:" + text);
                    break;
                case K::Pong:
                    out.push_back("Pong:" + text);
                    break;
                case K::Close:
                    out.push_back("Close:" + std::to_string(e.code) + ":" + text);
                    break;
                case K::TooBig:
                    out.push_back("TooBig");
                    break;
                case K::Fail:
                    out.push_back("Fail:" + std::to_string(e.code));
                    // Nothing is read after a failure, so a good frame behind a bad one gives no
                    // event.
                    return out;
            }
            // Done for NeedMore as well, because the reader may have consumed part of a frame
            // while still waiting for the rest.
            buf.erase(0, used);
            if (e.kind == K::NeedMore) break;
        }
    }
    return out;
}

// With `fin` false this starts a fragmented message, to be carried on by Cont.
std::string Text(const std::string& s, bool fin = true) {
    return ClientFrame(kWsText, s, fin);
}
std::string Cont(const std::string& s, bool fin = true) {
    return ClientFrame(kWsContinuation, s, fin);
}
std::string Close(uint16_t code, const std::string& reason = "") {
    return CloseFrame(code, reason);
}
// A masked frame header with a length field as given, however long the payload really is.
std::string Header(uint8_t opcode, uint8_t len7, const std::string& extended) {
    // The top bit of the first byte marks a final frame, that of the second a masked one. A `len7`
    // of 126 announces a 2-byte length in `extended`, 127 an 8-byte one. Opcode 1 with 127
    // therefore starts with the bytes 0x81 0xFF.
    return std::string(1, char(0x80 | opcode)) + char(0x80 | len7) + extended + std::string(4, '\0');
}
// Most significant byte first, as frame lengths are sent: 200 becomes seven zero bytes and 0xC8.
std::string Be64(uint64_t v) {
    std::string s;
    for (int i = 7; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xff);
    return s;
}

struct FrameCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> events;
    // The largest message the reader accepts, in bytes; rows with long texts that must pass raise
    // it.
    size_t max = 64;
};

// 1002 stands for a breach of the protocol, 1007 for text that isn't UTF-8. Lengths must use the
// shortest form, so 5 bytes announced in 16 bits fail. With the limit at 64, a text of 65 is too
// big, and so are fragments of 40 + 40 + 40, which give one TooBig for the whole message while the
// ping between them still comes through. A declared length of 2^40 is refused from the header,
// without waiting for the payload.
const FrameCase kCases[] = {
    {"AText", Text("hello"), {"Text:hello"}},
    {"AnEmptyText", Text(""), {"Text:"}},
    {"FragmentsWithAPingBetween",
     Text("hel", false) + ClientFrame(kWsPing, "p") + Cont("lo"),
     {"Ping:p", "Text:hello"}},
    {"UTF8SplitAcrossFragments", Text("\xE2\x82", false) + Cont("\xAC"), {"Text:\xE2\x82\xAC"}},
    {"SixteenBitLength", Text(std::string(300, 'a')), {"Text:" + std::string(300, 'a')}, 1000},
    {"SixtyFourBitLength", Text(std::string(70000, 'b')), {"Text:" + std::string(70000, 'b')}, 100000},
    {"APong", ClientFrame(kWsPong, "q"), {"Pong:q"}},
    {"UnmaskedFromAClient", ClientFrame(kWsText, "x", true, false), {"Fail:1002"}},
    {"ReservedBits", ClientFrame(kWsText, "x", true, true, 0x40), {"Fail:1002"}},
    {"UnknownOpcode", ClientFrame(3, "x"), {"Fail:1002"}},
    {"FragmentedControlFrame", ClientFrame(kWsPing, "x", false), {"Fail:1002"}},
    {"OversizedControlFrame", ClientFrame(kWsPing, std::string(126, 'p')), {"Fail:1002"}},
    {"StrayContinuation", Cont("x"), {"Fail:1002"}},
    {"ATextInsideAFragmentedOne", Text("a", false) + Text("b"), {"Fail:1002"}},
    {"InvalidUTF8", Text("\xC3\x28"), {"Fail:1007"}},
    {"InvalidUTF8InFragments", Text("ok", false) + Cont("\xED\xA0\x80"), {"Fail:1007"}},
    {"LengthWithTheTopBitSet", Header(kWsText, 127, Be64(1ULL << 63)), {"Fail:1002"}},
    {"SixteenBitLengthOfAShortFrame",
     Header(kWsText, 126, std::string("\x00\x05", 2)) + "hello",
     {"Fail:1002"}},
    {"SixtyFourBitLengthOfAShortFrame",
     Header(kWsText, 127, Be64(200)) + std::string(200, 'x'),
     {"Fail:1002"}},
    {"ACloseWithoutPayload", ClientFrame(kWsClose, ""), {"Close:1005:"}},
    {"ACloseWithAReason", Close(1000, "bye"), {"Close:1000:bye"}},
    {"ACloseWithAPrivateCode", Close(4999), {"Close:4999:"}},
    {"ACloseWithCode999", Close(999), {"Fail:1002"}},
    {"ACloseWithCode1005", Close(1005), {"Fail:1002"}},
    {"ACloseWithCode1015", Close(1015), {"Fail:1002"}},
    {"ACloseWithCode2999", Close(2999), {"Fail:1002"}},
    {"ACloseWithCode5000", Close(5000), {"Fail:1002"}},
    {"ACloseWithAOneBytePayload", ClientFrame(kWsClose, "\x03"), {"Fail:1002"}},
    {"ACloseReasonThatIsNotUTF8", Close(1000, "\xFF"), {"Fail:1007"}},
    {"NothingAfterAFailure", ClientFrame(kWsText, "x", true, false) + Text("y"), {"Fail:1002"}},
    // Over the limit: the message is passed over (never held) and what follows is read again.
    {"ATextOverTheLimit", Text(std::string(65, 'x')) + Text("ok"), {"TooBig", "Text:ok"}},
    {"FragmentsOverTheLimit",
     Text(std::string(40, 'x'), false) + ClientFrame(kWsPing, "p") + Cont(std::string(40, 'y'), false) +
         Cont(std::string(40, 'z')) + Text("ok"),
     {"Ping:p", "TooBig", "Text:ok"}},
    {"AHugeDeclaredLength", Header(kWsText, 127, Be64(1ULL << 40)) + std::string(100, 'x'), {"TooBig"}},
    {"ABinaryMessage",
     ClientFrame(kWsBinary, "\x01\x02", false) + Cont("\x03") + Text("ok"),
     {"Binary", "Text:ok"}},
};

class WsFramesTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WsFramesTest, SameEventsHoweverTheBytesArrive) {
    const FrameCase& c = GetParam();
    // Checked first, so a row that is wrong in itself shows up here and not as a fault of the
    // splitting.
    EXPECT_EQ(Events({c.bytes}, c.max), c.events) << "all at once";
    // Small inputs are split at every byte boundary, and all of them are fed one byte at a time.
    if (c.bytes.size() <= 400) {
        // Starts at 1 and stops before the end, so neither part is empty.
        for (size_t k = 1; k < c.bytes.size(); ++k) {
            ASSERT_EQ(Events({c.bytes.substr(0, k), c.bytes.substr(k)}, c.max), c.events) << "split at " << k;
        }
    }
    // Here every header field, and every character of more than one byte, arrives in pieces.
    std::vector<std::string> bytes;
    for (char b : c.bytes)
        bytes.emplace_back(1, b);
    EXPECT_EQ(Events(bytes, c.max), c.events) << "one byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Rows, WsFramesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& i) {
                             // Becomes part of the test's name, so a row's name must be unique and
                             // made of letters and digits.
                             return std::string(i.param.name);
                         });

TEST(WsFrames, ServerHeadersUseTheShortestLength) {
    // The rows sit on both sides of each change of form: 125 still fits in the second byte, 126 to
    // 65535 take two more bytes, and 65536 takes eight.
    struct {
        size_t len;
        // Rows with zero bytes give their length explicitly, since a plain literal would end at
        // the first zero.
        std::string bytes;
    } rows[] = {{0, std::string("\x81\x00", 2)},
                {125, "\x81\x7d"},
                {126, std::string("\x81\x7e\x00\x7e", 4)},
                {65535, "\x81\x7e\xff\xff"},
                {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)}};
    for (const auto& r : rows) {
        WsHeader h(kWsText, r.len);
        // Only the first `n` bytes of the buffer belong to the header. The second byte has no mask
        // bit, as a server's frames are sent unmasked.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.b.data()), h.n), r.bytes) << r.len;
    }
}

}  // namespace
}  // namespace rv::server::test
