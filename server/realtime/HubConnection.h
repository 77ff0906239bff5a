// What a connection of the room hub and one of the chat hub have in common: the gate every client frame
// passes (a JSON object with a text "op" and an optional "seq", "hello" first and only once, the protocol
// version), the readers of its fields, the size and depth checks, and the answers (refusals,
// acknowledgements, closes). Each hub derives its connection from HubConnection and adds only its own
// operations. Everything runs on the connection's strand, one SessionHandler call at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "server/realtime/Wire.h"

namespace rv::server {

// The "seq" of a client frame, when it carries one; the answer to the frame repeats it.
using Seq = std::optional<int64_t>;

class HubConnection : public SessionHandler {
public:
    void OnFrame(std::string_view text) final;

    const int64_t userId;  // the user of the connection's session token
    const std::string userText;

protected:
    explicit HubConnection(int64_t userId);

    // The hub's part. `Hello` gets the first frame once its version has been checked; it answers with
    // "welcome" and sets `hello`, or fails the connection. `Operation` runs any later frame and returns
    // false when the hub has no operation of that name.
    virtual void Hello(const nlohmann::json& m) = 0;
    virtual bool Operation(const std::string& op, const nlohmann::json& m, const Seq& seq) = 0;

    void Send(const nlohmann::json& j);
    void Ack(const Seq& seq);
    // {"op":"error","req":req,"code":code,"msg":msg} plus `extra`'s keys and the seq; the connection stays.
    void Refuse(const std::string& req, int code, const char* msg, const Seq& seq,
                const nlohmann::json* extra = nullptr);
    // Closes the connection for breaking the protocol; every later frame is ignored.
    void Fail(uint16_t code, const std::string& reason);

    // Field readers. A field of the wrong type, or a required one missing, fails the connection (and the
    // reader returns false); a missing optional field leaves `out` as it was. A null counts as missing.
    bool ReadText(const nlohmann::json& m, const char* key, std::optional<std::string>& out, bool required);
    bool ReadInt(const nlohmann::json& m, const char* key, int64_t& out, bool required, int64_t lo,
                 int64_t hi);
    bool ReadBool(const nlohmann::json& m, const char* key, bool& out);
    // A required name (room, channel): 1..maxBytes bytes without control characters.
    bool ReadName(const nlohmann::json& m, const char* key, size_t maxBytes, std::string& out);

    std::shared_ptr<Peer> peer;  // set by the hub's OnOpen
    bool hello = false;
    bool failed = false;
};

// 1..maxBytes bytes, none of them a control character.
bool ValidName(std::string_view s, size_t maxBytes);
// Whether a JSON value nests no deeper than `depth` arrays and objects.
bool DepthWithin(const nlohmann::json& v, int depth);
// Printable ASCII of at most 40 characters, for echoing client input into log lines and close reasons.
std::string Clip(std::string_view s);

}  // namespace rv::server
