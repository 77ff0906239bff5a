#include "server/chat/ChatHub.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/util/Log.h"

namespace rv::server {

using nlohmann::json;

namespace {

const char* ErrorText(ChatError e) {
    switch (e) {
        case ChatError::NotSeated:
            return "not seated at the table of this channel";
        case ChatError::NotSubscribed:
            return "not subscribed to this channel";
        case ChatError::TooManyChannels:
            return "too many channels";
    }
    return "refused";
}

std::string Clip(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (out.size() >= 40) break;
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    }
    return out;
}

bool ValidChannel(std::string_view s, size_t maxBytes) {
    if (s.empty() || s.size() > maxBytes) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// Five groups of 8-4-4-4-12 hexadecimal digits.
bool LooksLikeUuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

bool DepthWithin(const json& v, int depth) {
    if (!v.is_structured()) return true;
    if (depth <= 0) return false;
    for (const auto& e : v)
        if (!DepthWithin(e, depth - 1)) return false;
    return true;
}

}  // namespace

struct ChatHub::Conn final : SessionHandler {
    Conn(std::shared_ptr<ChatHub> h, int64_t u) : hub(std::move(h)), userId(u), userText(std::to_string(u)) {}
    ~Conn() override { Forget(); }

    void OnOpen(const std::shared_ptr<Peer>& p) override {
        peer = p;
        {
            std::lock_guard lock(hub->mutex_);
            hub->conns_[this] = p;
        }
        // A handshake that completed while the service was shutting down.
        if (hub->stopping_) p->Close(kCloseGoingAway, "server shutting down");
    }
    void OnFrame(std::string_view text) override;
    void OnEnd(const SessionEnd&) override {
        Forget();
        peer.reset();
    }

    // Drops every trace of this connection from the hub (its subscriptions tell nobody: a chat member
    // that goes is not announced, as the game does not ask for it).
    void Forget() {
        std::lock_guard lock(hub->mutex_);
        hub->conns_.erase(this);
        auto u = hub->byUser_.find(userId);
        if (u != hub->byUser_.end() && u->second == this) hub->byUser_.erase(u);
        DropSubscriptionsLocked();
    }

    // With hub->mutex_ held.
    void DropSubscriptionsLocked() {
        for (const auto& ch : channels) {
            auto it = hub->channels_.find(ch);
            if (it == hub->channels_.end()) continue;
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            if (v.empty()) hub->channels_.erase(it);
        }
        channels.clear();
    }

    void Fail(uint16_t code, const std::string& reason) {
        failed = true;
        peer->Close(code, reason);
    }
    void Send(const json& j) { peer->Send(MakeFrame(j.dump())); }
    void Refuse(const std::string& req, ChatError e, const std::string& channel,
                const std::optional<int64_t>& seq) {
        json j = {
            {"op", "error"}, {"req", req}, {"code", int(e)}, {"msg", ErrorText(e)}, {"channel", channel}};
        if (seq) j["seq"] = *seq;
        Send(j);
    }
    void Ack(const std::optional<int64_t>& seq) {
        if (seq) Send({{"op", "ack"}, {"seq", *seq}});
    }
    bool ReadString(const json& m, const char* key, std::string& out) {
        auto it = m.find(key);
        if (it == m.end() || !it->is_string()) {
            Fail(kCloseProtocol, std::string("missing text field '") + key + "'");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }
    bool ReadChannel(const json& m, std::string& out) {
        if (!ReadString(m, "channel", out)) return false;
        if (!ValidChannel(out, hub->config_.maxChannelBytes)) {
            Fail(kCloseProtocol, "bad channel name");
            return false;
        }
        return true;
    }
    // With hub->mutex_ held.
    bool SubscribedLocked(const std::string& ch) const {
        return std::find(channels.begin(), channels.end(), ch) != channels.end();
    }

    void Hello(const json& m);
    void Subscribe(const json& m, const std::optional<int64_t>& seq);
    void Unsubscribe(const json& m, const std::optional<int64_t>& seq);
    void Status(const json& m, const std::optional<int64_t>& seq);
    void Publish(const json& m, const std::optional<int64_t>& seq);

    std::shared_ptr<ChatHub> hub;
    int64_t userId;
    std::string userText;
    std::shared_ptr<Peer> peer;
    bool hello = false;
    bool failed = false;
    int status = 0;
    std::vector<std::string> channels;  // guarded by hub->mutex_, like hub->channels_ that mirrors it
    bool replaced = false;              // guarded by hub->mutex_: a newer connection of the user took over
};

void ChatHub::Conn::OnFrame(std::string_view text) {
    if (failed) return;
    json m = json::parse(text, nullptr, false);
    if (m.is_discarded() || !m.is_object())
        return Fail(kCloseBadPayload, "malformed frame: not a JSON object");
    auto opIt = m.find("op");
    if (opIt == m.end() || !opIt->is_string()) return Fail(kCloseProtocol, "malformed frame: no operation");
    const std::string& op = opIt->get_ref<const std::string&>();
    std::optional<int64_t> seq;
    if (auto s = m.find("seq"); s != m.end()) {
        if (!s->is_number_integer() || s->get<int64_t>() < 0) return Fail(kCloseProtocol, "bad seq");
        seq = s->get<int64_t>();
    }
    if (!hello) {
        if (op != "hello") return Fail(kCloseProtocol, "expected hello, got '" + Clip(op) + "'");
        return Hello(m);
    }
    if (op == "publish") return Publish(m, seq);
    if (op == "subscribe") return Subscribe(m, seq);
    if (op == "unsubscribe") return Unsubscribe(m, seq);
    if (op == "status") return Status(m, seq);
    if (op == "hello") return Fail(kCloseProtocol, "hello sent twice");
    Fail(kCloseProtocol, "unknown operation '" + Clip(op) + "'");
}

void ChatHub::Conn::Hello(const json& m) {
    auto v = m.find("v");
    if (v == m.end() || !v->is_number_integer()) return Fail(kCloseProtocol, "hello without a version");
    if (v->get<int64_t>() != kWireProtocolVersion) return Fail(kCloseVersion, "unsupported protocol version");
    std::string app, appVersion, user;
    if (!ReadString(m, "app", app) || !ReadString(m, "appVersion", appVersion) ||
        !ReadString(m, "user", user))
        return;
    if (!LooksLikeUuid(app) || (!hub->config_.appId.empty() && app != hub->config_.appId))
        return Fail(kCloseUnauthorized, "unknown application id");
    if (appVersion.empty() || appVersion.size() > 16) return Fail(kCloseProtocol, "bad application version");
    // The chat user is the session's user; the client names it, the token decides it.
    if (user != userText) return Fail(kCloseUnauthorized, "hello names another user than the session");
    hello = true;
    std::shared_ptr<Peer> older;
    {
        std::lock_guard lock(hub->mutex_);
        auto& slot = hub->byUser_[userId];
        if (slot && slot != this) {
            auto it = hub->conns_.find(slot);
            if (it != hub->conns_.end()) older = it->second.lock();
            // The replaced connection hears nothing more, even before its close has gone through.
            slot->DropSubscriptionsLocked();
            slot->replaced = true;
        }
        slot = this;
    }
    // A new client of the same user replaces the older one (the game makes a new client on every start).
    if (older) older->Close(kCloseReplaced, "the same user connected again");
    Send({{"op", "welcome"}, {"v", kWireProtocolVersion}, {"user", userText}, {"appVersion", appVersion}});
}

void ChatHub::Conn::Subscribe(const json& m, const std::optional<int64_t>& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    {
        std::lock_guard lock(hub->mutex_);
        if (replaced) return;  // on its way out
        if (!SubscribedLocked(ch)) {
            if (channels.size() >= hub->config_.maxChannels)
                return Refuse("subscribe", ChatError::TooManyChannels, ch, seq);
            if (!hub->bindings_->Allows(ch, userId))
                return Refuse("subscribe", ChatError::NotSeated, ch, seq);
            hub->channels_[ch].push_back(this);
            channels.push_back(ch);
        }
    }
    json j = {{"op", "subscribed"}, {"channel", ch}};
    if (seq) j["seq"] = *seq;
    Send(j);
}

void ChatHub::Conn::Unsubscribe(const json& m, const std::optional<int64_t>& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    {
        std::lock_guard lock(hub->mutex_);
        if (!SubscribedLocked(ch)) return Refuse("unsubscribe", ChatError::NotSubscribed, ch, seq);
        auto it = hub->channels_.find(ch);
        if (it != hub->channels_.end()) {
            auto& v = it->second;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
            if (v.empty()) hub->channels_.erase(it);
        }
        channels.erase(std::remove(channels.begin(), channels.end(), ch), channels.end());
    }
    json j = {{"op", "unsubscribed"}, {"channel", ch}, {"cause", "requested"}};
    if (seq) j["seq"] = *seq;
    Send(j);
}

void ChatHub::Conn::Status(const json& m, const std::optional<int64_t>& seq) {
    auto s = m.find("status");
    if (s == m.end() || !s->is_number_integer() || s->get<int64_t>() < 0 || s->get<int64_t>() > 255)
        return Fail(kCloseProtocol, "status is not a small integer");
    status = int(s->get<int64_t>());
    // Everyone who shares a channel with the user hears of the change once.
    auto frame = MakeFrame(json{{"op", "presence"}, {"user", userText}, {"status", status}}.dump());
    {
        std::lock_guard lock(hub->mutex_);
        std::vector<Conn*> told;
        for (const auto& ch : channels) {
            auto it = hub->channels_.find(ch);
            if (it == hub->channels_.end()) continue;
            for (Conn* c : it->second) {
                if (c == this || std::find(told.begin(), told.end(), c) != told.end()) continue;
                told.push_back(c);
                if (auto p = hub->conns_[c].lock()) p->Send(frame);
            }
        }
    }
    Ack(seq);
}

void ChatHub::Conn::Publish(const json& m, const std::optional<int64_t>& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    auto msg = m.find("msg");
    if (msg == m.end()) return Fail(kCloseProtocol, "publish without msg");
    if (!DepthWithin(*msg, hub->config_.maxMessageDepth))
        return Fail(kCloseProtocol, "message nested too deeply");
    std::vector<std::shared_ptr<Peer>> targets;
    {
        std::lock_guard lock(hub->mutex_);
        if (replaced) return;
        if (!SubscribedLocked(ch)) return Refuse("publish", ChatError::NotSubscribed, ch, seq);
        for (Conn* c : hub->channels_[ch])
            if (auto p = hub->conns_[c].lock()) targets.push_back(std::move(p));
    }
    // The acknowledgement follows the last delivery (see the room service's remote calls).
    std::shared_ptr<void> hold;
    if (seq) {
        auto ack = MakeFrame(json{{"op", "ack"}, {"seq", *seq}}.dump());
        hold = std::shared_ptr<void>(nullptr, [p = peer, ack](void*) { p->Send(ack); });
    }
    // The sender hears its own message too: clients tell their echo by the sender.
    auto out =
        MakeFrame(json{{"op", "message"}, {"channel", ch}, {"sender", userText}, {"msg", *msg}}.dump(), hold);
    hold.reset();
    for (auto& p : targets)
        p->Send(out);
}

// ---- hub -----------------------------------------------------------------------------------------------

std::shared_ptr<ChatHub> ChatHub::Create(ChatConfig config, std::shared_ptr<RoomBindings> bindings) {
    return std::shared_ptr<ChatHub>(new ChatHub(std::move(config), std::move(bindings)));
}

ChatHub::ChatHub(ChatConfig config, std::shared_ptr<RoomBindings> bindings)
    : config_(std::move(config)),
      bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()) {}

ChatHub::~ChatHub() = default;

std::unique_ptr<SessionHandler> ChatHub::NewConnection(int64_t userId) {
    return std::make_unique<Conn>(shared_from_this(), userId);
}

std::vector<int64_t> ChatHub::Subscribers(const std::string& channel) const {
    std::lock_guard lock(mutex_);
    std::vector<int64_t> out;
    auto it = channels_.find(channel);
    if (it != channels_.end())
        for (const Conn* c : it->second)
            out.push_back(c->userId);
    return out;
}

size_t ChatHub::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return conns_.size();
}

void ChatHub::EvictUnseated(const std::string& channel) {
    std::vector<std::shared_ptr<Peer>> told;
    std::lock_guard lock(mutex_);
    auto it = channels_.find(channel);
    if (it == channels_.end()) return;
    auto frame = MakeFrame(json{{"op", "unsubscribed"}, {"channel", channel}, {"cause", "evicted"}}.dump());
    auto& v = it->second;
    for (size_t i = 0; i < v.size();) {
        Conn* c = v[i];
        if (bindings_->Allows(channel, c->userId)) {
            ++i;
            continue;
        }
        v.erase(v.begin() + long(i));
        c->channels.erase(std::remove(c->channels.begin(), c->channels.end(), channel), c->channels.end());
        if (auto p = conns_[c].lock()) p->Send(frame);
    }
    if (v.empty()) channels_.erase(it);
}

void ChatHub::Shutdown() {
    stopping_ = true;
    for (auto& p : LivePeers(mutex_, conns_))
        p->Close(kCloseGoingAway, "server shutting down");
}

void ChatHub::AbortAll() {
    for (auto& p : LivePeers(mutex_, conns_))
        p->Abort();
}

}  // namespace rv::server
