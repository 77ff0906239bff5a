/*
 * Parses each client frame, checks its envelope and hands it to the derived hub: the first frame
 * to Hello, later ones to Operation. The field readers report a bad field by closing the
 * connection through Fail and returning false, so a caller only has to stop. Fail also sets a flag
 * that makes OnFrame ignore whatever still arrives. Refuse and Ack answer through the peer, which
 * must be set before the first frame.
 */
#include "server/realtime/HubConnection.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace rv::server {

using nlohmann::json;

HubConnection::HubConnection(int64_t u) : userId(u), userText(std::to_string(u)) {}

void HubConnection::OnFrame(std::string_view text) {
    if (failed) return;
    // With exceptions turned off, a syntax error yields a discarded value, which the next check
    // catches.
    json m = json::parse(text, nullptr, false);
    if (m.is_discarded() || !m.is_object())
        return Fail(kCloseBadPayload, "malformed frame: not a JSON object");
    auto opIt = m.find("op");
    if (opIt == m.end() || !opIt->is_string()) return Fail(kCloseProtocol, "malformed frame: no operation");
    const std::string& op = opIt->get_ref<const std::string&>();
    Seq seq;
    if (m.contains("seq")) {
        int64_t s = 0;
        // Read as required because the key is present: a null seq therefore fails the connection,
        // while a frame without the key simply has none.
        if (!ReadInt(m, "seq", s, true, 0, std::numeric_limits<int64_t>::max())) return;
        seq = s;
    }
    if (!hello) {
        if (op != "hello") return Fail(kCloseProtocol, "expected hello, got '" + Clip(op) + "'");
        auto v = m.find("v");
        if (v == m.end() || !v->is_number_integer()) return Fail(kCloseProtocol, "hello without a version");
        // The parser stores non-negative integers as unsigned, so a negative version is refused
        // here before the cast could wrap it. Comparing in 64 bits keeps a huge number from being
        // cut down to a matching one.
        if (!v->is_number_unsigned() || v->get<uint64_t>() != uint64_t(kWireProtocolVersion))
            return Fail(kCloseVersion, "unsupported protocol version " + Clip(v->dump()));
        return Hello(m);
    }
    if (op == "hello") return Fail(kCloseProtocol, "hello sent twice");
    if (!Operation(op, m, seq)) Fail(kCloseProtocol, "unknown operation '" + Clip(op) + "'");
}

void HubConnection::Send(const json& j) {
    peer->Send(MakeFrame(j.dump()));
}

void HubConnection::Ack(const Seq& seq) {
    // A frame without a seq gets no acknowledgement, since the client could not match it to
    // anything.
    if (seq) Send({{"op", "ack"}, {"seq", *seq}});
}

void HubConnection::Refuse(const std::string& req, int code, const char* msg, const Seq& seq,
                           const json* extra) {
    json j = {{"op", "error"}, {"req", req}, {"code", code}, {"msg", msg}};
    if (extra) j.update(*extra);
    // Set after the merge, so the frame's own seq wins over a key of that name in the extra
    // fields.
    if (seq) j["seq"] = *seq;
    Send(j);
}

void HubConnection::Fail(uint16_t code, const std::string& reason) {
    failed = true;
    peer->Close(code, reason);
}

bool HubConnection::ReadText(const json& m, const char* key, std::optional<std::string>& out, bool required) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) {
        if (required) Fail(kCloseProtocol, std::string("missing field '") + key + "'");
        // A missing optional field counts as success with the output untouched, so callers set
        // their default beforehand.
        return !required;
    }
    if (!it->is_string()) {
        Fail(kCloseProtocol, std::string("field '") + key + "' is not text");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool HubConnection::ReadInt(const json& m, const char* key, int64_t& out, bool required, int64_t lo,
                            int64_t hi) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) {
        if (required) Fail(kCloseProtocol, std::string("missing field '") + key + "'");
        return !required;
    }
    // An unsigned value above the signed range is out of every range we use.
    bool ok =
        it->is_number_integer() &&
        !(it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()));
    // The order matters: the signed reads run only once the value is known to be an integer that
    // fits. For example, 9223372036854775808 is one above the signed maximum and stops at the
    // first test.
    if (!ok || it->get<int64_t>() < lo || it->get<int64_t>() > hi) {
        Fail(kCloseProtocol, std::string("field '") + key + "' is not an integer in range");
        return false;
    }
    out = it->get<int64_t>();
    return true;
}

bool HubConnection::ReadBool(const json& m, const char* key, bool& out) {
    auto it = m.find(key);
    if (it == m.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        Fail(kCloseProtocol, std::string("field '") + key + "' is not a boolean");
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool HubConnection::ReadName(const json& m, const char* key, size_t maxBytes, std::string& out) {
    std::optional<std::string> s;
    if (!ReadText(m, key, s, true)) return false;
    if (!ValidName(*s, maxBytes)) {
        Fail(kCloseProtocol, std::string("field '") + key + "' is not a valid name");
        return false;
    }
    out = std::move(*s);
    return true;
}

bool ValidName(std::string_view s, size_t maxBytes) {
    if (s.empty() || s.size() > maxBytes) return false;
    // Unsigned, because with a signed char the bytes of non-ASCII UTF-8 text would be negative and
    // fail the control-character test.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool DepthWithin(const json& v, int depth) {
    if (!v.is_structured()) return true;
    // Each array or object uses up one level, even an empty one. With depth 1, [1] passes but
    // [[1]] fails, as the inner array is checked with depth 0.
    if (depth <= 0) return false;
    for (const auto& e : v)
        if (!DepthWithin(e, depth - 1)) return false;
    return true;
}

std::string Clip(std::string_view s) {
    return Printable(s, 40);
}

}  // namespace rv::server
