/*
 * Turns the raw bytes of a client into messages and control frames, and builds the headers of
 * outgoing frames. Next loops over the buffer until it has an event to return or lacks bytes.
 * Fragments of a text message gather in message_, while a message that is not wanted is counted
 * off through skip_ without being stored. Control frames that arrive between fragments come out at
 * once and leave the gathered text alone.
 */
#include "server/realtime/WsFrames.h"

#include <algorithm>

#include "server/util/Text.h"

namespace rv::server {

namespace {

WsEvent Event(WsEvent::Kind kind, std::string_view text = {}, uint16_t code = 0) {
    WsEvent e;
    e.kind = kind;
    e.text = text;
    e.code = code;
    return e;
}

WsEvent NeedMore(size_t need) {
    WsEvent e;
    e.need = need;
    return e;
}

bool KnownOpcode(uint8_t op) {
    return op <= kWsBinary || (op >= kWsClose && op <= kWsPong);
}

}  // namespace

bool ValidCloseCode(uint16_t code) {
    if (code >= 1000 && code <= 1003) return true;
    if (code >= 1007 && code <= 1014) return true;  // 1004-1006 and 1015 are never sent
    return code >= 3000 && code <= 4999;
}

// Picks the shortest of the three length forms: 125 fits in the second byte, 300 becomes 126,
// 0x01, 0x2c, and 65536 needs 127 and eight bytes, high byte first. The top bit of the second byte
// stays clear, which marks the frame as unmasked.
WsHeader::WsHeader(uint8_t opcode, size_t len) {
    b[0] = uint8_t(0x80 | opcode);
    if (len < 126) {
        b[1] = uint8_t(len);
        n = 2;
    } else if (len <= 0xffff) {
        b[1] = 126;
        b[2] = uint8_t(len >> 8);
        b[3] = uint8_t(len);
        n = 4;
    } else {
        b[1] = 127;
        for (int i = 0; i < 8; ++i)
            b[2 + i] = uint8_t(uint64_t(len) >> (56 - 8 * i));
        n = 10;
    }
}

WsEvent WsReader::Fail(uint16_t code, const char* why, size_t len, size_t& used) {
    // Only the pointer is kept, so `why` has to outlive the reader; the reasons passed in are
    // string literals.
    failure_ = why;
    failCode_ = code;
    used = len;  // nothing after a broken frame can be read
    return Event(WsEvent::Kind::Fail, why, code);
}

WsEvent WsReader::Next(char* data, size_t len, size_t& used) {
    using Kind = WsEvent::Kind;
    used = 0;
    if (failure_) return Fail(failCode_, failure_, len, used);
    // A fragmented message handed out by the last call is done with; its buffer goes.
    if (handedOut_) {
        handedOut_ = false;
        // Swapping with an empty string frees the memory, which clear() would usually keep. It
        // waits until now because the last event's text pointed into message_.
        std::string().swap(message_);
    }
    for (;;) {
        if (passing_) {
            // With 1000 bytes to skip and 300 in the buffer, 300 are used, 700 stay in skip_ and
            // the next call resumes here.
            size_t k = size_t(std::min<uint64_t>(skip_, len - used));
            used += k;
            skip_ -= k;
            if (skip_ > 0) return NeedMore(0);
            passing_ = false;
            if (endsMessage_) inMessage_ = discard_ = endsMessage_ = false;
            continue;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(data + used);
        size_t avail = len - used;
        if (avail < 2) return NeedMore(2);
        bool fin = p[0] & 0x80;
        uint8_t op = p[0] & 0x0f;
        uint8_t len7 = p[1] & 0x7f;
        // What the first two bytes tell is checked at once, so a broken frame fails without waiting for more.
        if (p[0] & 0x70) return Fail(1002, "reserved bits set", len, used);
        if (!KnownOpcode(op)) return Fail(1002, "unknown opcode", len, used);
        if (!(p[1] & 0x80)) return Fail(1002, "unmasked frame from a client", len, used);
        bool control = op >= kWsClose;
        if (control && !fin) return Fail(1002, "fragmented control frame", len, used);
        if (control && len7 > 125) return Fail(1002, "control frame over 125 bytes", len, used);
        if (op == kWsContinuation && !inMessage_)
            return Fail(1002, "continuation without a message", len, used);
        if (!control && op != kWsContinuation && inMessage_)
            return Fail(1002, "a new message inside a fragmented one", len, used);

        // Two fixed bytes, the extended length and the 4-byte mask: 6, 8 or 14 in all.
        size_t hs = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + 4;
        if (avail < hs) return NeedMore(hs);
        uint64_t n = len7;
        if (len7 == 126) {
            n = (uint64_t(p[2]) << 8) | p[3];
            if (n < 126) return Fail(1002, "length not in its shortest form", len, used);
        } else if (len7 == 127) {
            n = 0;
            for (int i = 0; i < 8; ++i)
                n = (n << 8) | p[2 + i];
            if (n >> 63) return Fail(1002, "length over 63 bits", len, used);
            if (n <= 0xffff) return Fail(1002, "length not in its shortest form", len, used);
        }

        if (!control) {
            // Data frames that are passed over: the rest of a binary or oversized message, a binary frame,
            // or a frame that makes its message too long. Their payload is never held in memory.
            bool first = op != kWsContinuation;
            // Judged from the header, before the payload arrives: with a limit of 16384 and 10000
            // bytes gathered, a continuation of 7000 is too big.
            bool tooBig = !discard_ && n + (first ? 0 : message_.size()) > max_;
            if (discard_ || op == kWsBinary || tooBig) {
                used += hs;
                passing_ = true;
                skip_ = n;
                endsMessage_ = fin;
                // Set even for a single-frame message; passing over its final frame resets both.
                // Until then continuations are accepted and dropped without a second event.
                inMessage_ = discard_ = true;
                message_.clear();
                if (tooBig) return Event(Kind::TooBig);
                if (op == kWsBinary) return Event(Kind::Binary);
                continue;
            }
        }
        // Unmasking waits for the whole frame: these bytes come again on the next call, and a
        // second XOR would mask them again.
        if (avail - hs < n) return NeedMore(hs + size_t(n));

        char* payload = data + used + hs;
        const uint8_t* key = p + hs - 4;
        for (size_t i = 0; i < n; ++i)
            payload[i] = char(uint8_t(payload[i]) ^ key[i & 3]);
        used += hs + size_t(n);
        std::string_view body(payload, size_t(n));

        switch (op) {
            case kWsText:
            case kWsContinuation: {
                if (!fin) {
                    if (op == kWsText) message_.clear();
                    message_.append(body);
                    inMessage_ = true;
                    continue;
                }
                if (inMessage_) {
                    message_.append(body);
                    body = message_;
                    inMessage_ = false;
                    handedOut_ = true;
                }
                // Checked on the joined text, since a character may be split between two
                // fragments.
                if (!IsValidUtf8(body)) return Fail(1007, "text that is not UTF-8", len, used);
                return Event(Kind::Text, body);
            }
            case kWsPing:
                return Event(Kind::Ping, body);
            case kWsPong:
                return Event(Kind::Pong, body);
            default: {  // close
                if (n == 0) return Event(Kind::Close, {}, kWsNoStatus);
                if (n == 1) return Fail(1002, "close frame with a one-byte payload", len, used);
                // High byte first: 0x03 0xe8 gives 1000. The casts keep a negative char from
                // spreading its sign into the upper bits.
                auto code = uint16_t((uint8_t(body[0]) << 8) | uint8_t(body[1]));
                if (!ValidCloseCode(code)) return Fail(1002, "invalid close code", len, used);
                if (!IsValidUtf8(body.substr(2)))
                    return Fail(1007, "close reason that is not UTF-8", len, used);
                return Event(Kind::Close, body.substr(2), code);
            }
        }
    }
}

}  // namespace rv::server
