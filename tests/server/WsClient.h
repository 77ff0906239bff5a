// A WebSocket client on a plain socket that sends whatever frames it is told (masked or not, broken or not)
// and reads the server's frames only when asked, so that tests can play a client that misbehaves or stops
// reading. Blocking calls with time-outs; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace rv::server::test {

struct WsFrame {
    uint8_t opcode = 0;
    std::string payload;
    // For a close frame: its code (1005 when it has none).
    uint16_t CloseCode() const;
};

// One client frame as bytes: FIN set unless `fin` is false, masked unless `mask` is false, `rsv` ored into
// the first byte.
std::string ClientFrame(uint8_t opcode, const std::string& payload, bool fin = true, bool mask = true,
                        uint8_t rsv = 0);
std::string CloseFrame(uint16_t code, const std::string& reason = "");

class WsClient {
public:
    // Connects and upgrades `path` with the bearer `token`. `receiveBuffer` > 0 shrinks the socket's
    // receive buffer first (a client that stops reading then fills up quickly).
    WsClient(uint16_t port, const std::string& path, const std::string& token, int receiveBuffer = 0);
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // The upgrade answer's status (101 when the connection is a WebSocket now).
    int status() const { return status_; }
    // Sends raw bytes; false once the connection is gone.
    bool SendRaw(const std::string& bytes);
    bool SendText(const std::string& text) { return SendRaw(ClientFrame(1, text)); }
    bool SendJson(const nlohmann::json& j) { return SendText(j.dump()); }

    // The next frame within `timeoutMs`, or none (time-out, or the connection ended).
    std::optional<WsFrame> Read(int timeoutMs = 5000);
    // The next text frame holding JSON with this "op", skipping others (and answering nothing).
    std::optional<nlohmann::json> ReadOp(const std::string& op, int timeoutMs = 5000);
    // Reads until the server's close frame and returns its code; none when the connection ended without one
    // or nothing came within `timeoutMs`.
    std::optional<uint16_t> ReadClose(int timeoutMs = 5000);
    // True when the connection ended (end of file or reset) within `timeoutMs`, whatever came before.
    bool EndsWithin(int timeoutMs);

private:
    bool Fill(int timeoutMs);
    // The first frame `wanted` says yes to, skipping the others; none on a time-out or the end.
    std::optional<WsFrame> ReadUntil(const std::function<bool(const WsFrame&)>& wanted, int timeoutMs);

    int fd_ = -1;
    int status_ = 0;
    bool ended_ = false;
    std::string in_;
};

}  // namespace rv::server::test
