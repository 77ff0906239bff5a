/*
 * A small WebSocket client on a blocking loopback socket, which also lets tests send frames that
 * break the protocol. The constructor connects and performs the upgrade; after that Fill() is what
 * moves bytes from the socket into in_, and Read() cuts frames from there. ReadUntil(), ReadOp()
 * and ReadClose() build on Read() and drop the frames they pass over. ended_ records that the
 * connection is over, and nothing more is received once it is set.
 */
#include "server/WsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace rv::server::test {

// The code is big-endian: bytes 0x03 0xE8 give 1000. 1005 is the protocol's value for a close
// frame without a code.
uint16_t WsFrame::CloseCode() const {
    if (payload.size() < 2) return 1005;
    return uint16_t((uint8_t(payload[0]) << 8) | uint8_t(payload[1]));
}

// Nothing is validated, so invalid frames can be built; rsv must already be in place, such as
// 0x40. A masked final text frame of 5 bytes starts 0x81 0x85; a length of 300 is written as the
// marker 126, then 0x01 0x2C.
std::string ClientFrame(uint8_t opcode, const std::string& payload, bool fin, bool mask, uint8_t rsv) {
    std::string f;
    f += char((fin ? 0x80 : 0) | rsv | opcode);
    uint8_t m = mask ? 0x80 : 0;
    size_t n = payload.size();
    if (n < 126) {
        f += char(m | n);
    } else if (n <= 0xffff) {
        f += char(m | 126);
        f += char(n >> 8);
        f += char(n & 0xff);
    } else {
        f += char(m | 127);
        for (int i = 7; i >= 0; --i)
            f += char((uint64_t(n) >> (8 * i)) & 0xff);
    }
    // The key is fixed, so equal arguments give equal bytes.
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    if (mask) f.append(key, 4);
    for (size_t i = 0; i < n; ++i)
        f += mask ? char(payload[i] ^ key[i & 3]) : payload[i];
    return f;
}

std::string CloseFrame(uint16_t code, const std::string& reason) {
    std::string body;
    body += char(code >> 8);
    body += char(code & 0xff);
    return ClientFrame(8, body + reason);
}

WsClient::WsClient(uint16_t port, const std::string& path, const std::string& token, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connecting, because the receive window is first agreed in the TCP handshake.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ended_ = true;
        return;
    }
    SendRaw("GET " + path +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Authorization: Bearer " +
            token + "\r\n\r\n");
    size_t end;
    // The 5 seconds apply to each wait, not to the whole reply. On giving up, status_ is not set.
    while ((end = in_.find("\r\n\r\n")) == std::string::npos)
        if (!Fill(5000)) return;
    if (in_.rfind("HTTP/1.1 ", 0) == 0) status_ = std::atoi(in_.c_str() + 9);
    // Frames that came along with the reply's header stay in in_ for Read().
    in_.erase(0, end + 4);
}

WsClient::~WsClient() {
    if (fd_ >= 0) ::close(fd_);
}

// send() may take only part of the bytes, hence the loop.
bool WsClient::SendRaw(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

// False means a timeout, an error or the end of the connection; only the latter two set ended_.
bool WsClient::Fill(int timeoutMs) {
    if (ended_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    in_.append(buf, size_t(n));
    return true;
}

std::optional<WsFrame> WsClient::Read(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Server frames are never masked.
        if (in_.size() >= 2) {
            size_t n = uint8_t(in_[1]) & 0x7f, hs = 2;
            if (n == 126 && in_.size() >= 4) {
                n = (size_t(uint8_t(in_[2])) << 8) | uint8_t(in_[3]);
                hs = 4;
            } else if (n == 127 && in_.size() >= 10) {
                n = 0;
                for (int i = 0; i < 8; ++i)
                    n = (n << 8) | uint8_t(in_[2 + i]);
                hs = 10;
            }
            // Until the extended length has arrived, n is still the marker 126 or 127 and must not
            // be taken for a size; hs above 2 shows that it was read.
            bool headerDone = (uint8_t(in_[1]) & 0x7f) < 126 || hs > 2;
            if (headerDone && in_.size() >= hs + n) {
                // Only the opcode is kept from the first byte, so fragments come back as separate
                // frames.
                WsFrame f{uint8_t(in_[0] & 0x0f), in_.substr(hs, n)};
                in_.erase(0, hs + n);
                return f;
            }
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Fill(int(left.count()))) return std::nullopt;
    }
}

std::optional<WsFrame> WsClient::ReadUntil(const std::function<bool(const WsFrame&)>& wanted, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // One deadline covers all the reads. At 0 ms left, Read() still returns a frame that is
        // already buffered.
        auto f = Read(int(std::max<int64_t>(left.count(), 0)));
        if (!f || wanted(*f)) return f;
    }
}

// ReadUntil() stops at the first match, so j then holds the message that matched.
std::optional<nlohmann::json> WsClient::ReadOp(const std::string& op, int timeoutMs) {
    nlohmann::json j;
    auto f = ReadUntil(
        [&](const WsFrame& f) {
            if (f.opcode != 1) return false;
            j = nlohmann::json::parse(f.payload, nullptr, false);
            return j.is_object() && j.value("op", "") == op;
        },
        timeoutMs);
    return f ? std::optional(j) : std::nullopt;
}

std::optional<uint16_t> WsClient::ReadClose(int timeoutMs) {
    auto f = ReadUntil([](const WsFrame& f) { return f.opcode == 8; }, timeoutMs);
    return f ? std::optional(f->CloseCode()) : std::nullopt;
}

// Waits for the connection itself to end, not for a close frame, and throws away whatever arrives
// meanwhile.
bool WsClient::EndsWithin(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended_) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (Fill(int(left.count()))) in_.clear();
    }
    return true;
}

}  // namespace rv::server::test
