// The WebSocket frame format (RFC 6455) as the server reads and writes it, without any I/O. The reader
// turns what a client sent into messages and control frames and checks everything the standard asks of a
// client: masking, reserved bits, opcodes, the rules of control frames and of fragmentation, the shortest
// length form, UTF-8 in text and close reasons, close codes. The header type makes the unmasked frames the
// server sends. WsSession.cpp runs both on a socket; the tests and the fuzz target run them on bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rv::server {

enum WsOpcode : uint8_t {
    kWsContinuation = 0,
    kWsText = 1,
    kWsBinary = 2,
    kWsClose = 8,
    kWsPing = 9,
    kWsPong = 10,
};

// The code a close frame without a payload stands for; never sent on the wire.
constexpr uint16_t kWsNoStatus = 1005;

struct WsEvent {
    enum class Kind {
        NeedMore,  // no complete frame yet; `need` is how many bytes, from the first unused one, it needs
        Text,      // a whole text message (its fragments joined), valid UTF-8, in `text`
        Binary,    // the start of a binary message (its payload is passed over)
        Ping,      // `text` is the payload
        Pong,
        Close,   // a valid close frame: `code` (kWsNoStatus without one) and the reason in `text`
        TooBig,  // a data frame that makes its message longer than the limit; the message is passed over
        Fail,    // the bytes break the protocol: the connection fails with `code`, `text` says why
    };
    Kind kind = Kind::NeedMore;
    std::string_view text;
    uint16_t code = 0;
    size_t need = 0;
};

// Reads the frames of one connection in the order they arrive; keeps what a fragmented message has so far.
class WsReader {
public:
    explicit WsReader(size_t maxMessageBytes) : max_(maxMessageBytes) {}

    // Returns the next event of the bytes in `data` and sets `used` to the bytes it has consumed (the caller
    // drops them before the next call; payloads are unmasked in place). A NeedMore may consume bytes too (the
    // payload of a frame being passed over). Views in the event stay valid until the next call, as long as
    // the caller leaves `data` where it is. After a Fail every call fails again and consumes everything.
    WsEvent Next(char* data, size_t len, size_t& used);

private:
    WsEvent Fail(uint16_t code, const char* why, size_t len, size_t& used);

    size_t max_;
    bool passing_ = false;      // the payload of the current frame is passed over ...
    uint64_t skip_ = 0;         // ... and this much of it is still to come
    bool inMessage_ = false;    // a fragmented message is under way
    bool discard_ = false;      // ... and its fragments are passed over (binary, or over the limit)
    bool endsMessage_ = false;  // the frame being passed over is the last of its message
    std::string message_;       // a fragmented text message so far
    bool handedOut_ = false;    // message_ was returned by the last call
    const char* failure_ = nullptr;
    uint16_t failCode_ = 0;
};

// Close codes a peer may send: the standard ones in use and 3000-4999 (registered and private).
bool ValidCloseCode(uint16_t code);

// The header of an unmasked final frame, as the server sends it: at most 10 bytes.
struct WsHeader {
    std::array<uint8_t, 10> b{};
    size_t n = 0;
    WsHeader(uint8_t opcode, size_t len);
};

}  // namespace rv::server
