/*
 * Keeps one Conn for a chat connection and routes its subscribe, status and publish messages to
 * the other connections through maps of raw Conn pointers in the hub. A connection enters conns_
 * in OnOpen, takes its user's slot in byUser_ in Hello, and joins channels_ in Subscribe. All
 * three maps are guarded by the hub's mutex_, and Forget clears them under it before a Conn is
 * destroyed, so a pointer found there under the lock is alive. Peers are held weakly, and a send
 * or close first locks the weak pointer. Seats come from the room bindings, asked on subscribing
 * and again in EvictUnseated.
 */
#include "server/chat/ChatHub.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "server/realtime/HubConnection.h"
#include "server/util/Log.h"

namespace rv::server {

using nlohmann::json;

namespace {

// There is no default case, so a compiler that checks enum switches can flag a new ChatError left
// out here; at run time it would read "refused".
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

// Five groups of 8-4-4-4-12 hexadecimal digits.
bool LooksLikeUuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Dashes stand after 8 digits and then after each 4 more: 8, 13, 18 and 23, and 23 + 1 +
        // 12 gives the length of 36. The version digit is not checked.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

}  // namespace

// Holds the hub by shared_ptr, so the hub and its mutex outlive the connection and Forget can run
// from the destructor.
struct ChatHub::Conn final : HubConnection {
    Conn(std::shared_ptr<ChatHub> h, int64_t u) : HubConnection(u), hub(std::move(h)) {}
    ~Conn() override { Forget(); }

    void OnOpen(const std::shared_ptr<Peer>& p) override {
        peer = p;
        {
            // Registering comes before the look at stopping_, while Shutdown sets stopping_ before
            // it collects the peers. A connection opening at that moment is therefore in the
            // collected list or sees the flag itself; the other order could miss it.
            std::lock_guard lock(hub->mutex_);
            hub->conns_[this] = p;
        }
        // A handshake that completed while the service was shutting down.
        if (hub->stopping_) p->Close(kCloseGoingAway, "server shutting down");
    }
    void OnEnd(const SessionEnd&) override {
        Forget();
        peer.reset();
    }

    // Drops every trace of this connection from the hub (its subscriptions tell nobody: a chat member
    // that goes is not announced, as the game does not ask for it).
    void Forget() {
        // Runs on OnEnd and again in the destructor; the second pass finds nothing to erase. The
        // user's slot goes only if it still names this connection: when B has replaced A, the end
        // of A must leave B in place.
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

    void Refuse(const std::string& req, ChatError e, const std::string& channel, const Seq& seq) {
        // The enum's number goes to the client as the error code, so changing a ChatError value
        // changes the protocol. The channel is added to tell which subscription was meant.
        json extra = {{"channel", channel}};
        HubConnection::Refuse(req, int(e), ErrorText(e), seq, &extra);
    }
    bool ReadChannel(const json& m, std::string& out) {
        return ReadName(m, "channel", hub->config_.maxChannelBytes, out);
    }
    // With hub->mutex_ held.
    bool SubscribedLocked(const std::string& ch) const {
        return std::find(channels.begin(), channels.end(), ch) != channels.end();
    }

    void Hello(const json& m) override;
    bool Operation(const std::string& op, const json& m, const Seq& seq) override;
    void Subscribe(const json& m, const Seq& seq);
    void Unsubscribe(const json& m, const Seq& seq);
    void Status(const json& m, const Seq& seq);
    void Publish(const json& m, const Seq& seq);

    std::shared_ptr<ChatHub> hub;
    // Used only by this connection's own Status call, so it needs no lock.
    int status = 0;
    std::vector<std::string> channels;  // guarded by hub->mutex_, like hub->channels_ that mirrors it
    bool replaced = false;              // guarded by hub->mutex_: a newer connection of the user took over
};

bool ChatHub::Conn::Operation(const std::string& op, const json& m, const Seq& seq) {
    // The comma runs the void handler and then yields true, for an operation that was recognised,
    // even if the handler refused it. False leaves an unknown name to the caller.
    if (op == "publish") return Publish(m, seq), true;
    if (op == "subscribe") return Subscribe(m, seq), true;
    if (op == "unsubscribe") return Unsubscribe(m, seq), true;
    if (op == "status") return Status(m, seq), true;
    return false;
}

void ChatHub::Conn::Hello(const json& m) {
    std::optional<std::string> appText, appVersionText, userField;
    if (!ReadText(m, "app", appText, true) || !ReadText(m, "appVersion", appVersionText, true) ||
        !ReadText(m, "user", userField, true))
        return;
    const std::string &app = *appText, &appVersion = *appVersionText, &user = *userField;
    // A configured id narrows the UUID check rather than replacing it, and is compared exactly,
    // including the case of the hexadecimal digits.
    if (!LooksLikeUuid(app) || (!hub->config_.appId.empty() && app != hub->config_.appId))
        return Fail(kCloseUnauthorized, "unknown application id");
    if (appVersion.empty() || appVersion.size() > 16) return Fail(kCloseProtocol, "bad application version");
    // The chat user is the session's user; the client names it, the token decides it.
    if (user != userText) return Fail(kCloseUnauthorized, "hello names another user than the session");
    hello = true;
    std::shared_ptr<Peer> older;
    {
        std::lock_guard lock(hub->mutex_);
        // Creates a null slot for a user's first hello. If user 7 has A here and B says hello, A
        // loses its subscriptions and is marked replaced, then the slot becomes B; a repeated
        // hello from B finds itself and replaces nobody.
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

void ChatHub::Conn::Subscribe(const json& m, const Seq& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    {
        std::lock_guard lock(hub->mutex_);
        if (replaced) return;  // on its way out
        // Subscribing again to a held channel is answered as a success without counting or
        // checking seats. With the default of 8, the ninth distinct channel is refused.
        if (!SubscribedLocked(ch)) {
            if (channels.size() >= hub->config_.maxChannels)
                return Refuse("subscribe", ChatError::TooManyChannels, ch, seq);
            // The seat check and the insertion share one lock with EvictUnseated, so a user who
            // loses the seat in between is still found by the eviction that follows. Allows runs
            // with mutex_ held and must not call into the hub.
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

void ChatHub::Conn::Unsubscribe(const json& m, const Seq& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    {
        std::lock_guard lock(hub->mutex_);
        // A replaced connection also ends up here, since its channel list has been emptied.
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

void ChatHub::Conn::Status(const json& m, const Seq& seq) {
    int64_t s = 0;
    if (!ReadInt(m, "status", s, true, 0, 255)) return;
    status = int(s);
    // Everyone who shares a channel with the user hears of the change once.
    auto frame = MakeFrame(json{{"op", "presence"}, {"user", userText}, {"status", status}}.dump());
    {
        std::lock_guard lock(hub->mutex_);
        // Remembers the connections already served, so one that shares two channels with the user
        // gets a single frame. The sender is skipped and gets only the acknowledgement.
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

void ChatHub::Conn::Publish(const json& m, const Seq& seq) {
    std::string ch;
    if (!ReadChannel(m, ch)) return;
    auto msg = m.find("msg");
    if (msg == m.end()) return Fail(kCloseProtocol, "publish without msg");
    // Checked before the message is serialized, because dump recurses through the nesting.
    // Malformed messages go to Fail with a close code, while a missing subscription below is only
    // refused.
    if (!DepthWithin(*msg, hub->config_.maxMessageDepth))
        return Fail(kCloseProtocol, "message nested too deeply");
    // Strong references taken under the lock keep the peers alive while the frame is built and
    // sent outside it. A subscriber that leaves in between may still be sent this message.
    std::vector<std::shared_ptr<Peer>> targets;
    {
        std::lock_guard lock(hub->mutex_);
        if (replaced) return;
        if (!SubscribedLocked(ch)) return Refuse("publish", ChatError::NotSubscribed, ch, seq);
        for (Conn* c : hub->channels_[ch])
            if (auto p = hub->conns_[c].lock()) targets.push_back(std::move(p));
    }
    // The sender hears its own message too: clients tell their echo by the sender. Like a remote call, the
    // message is acknowledged once it is queued for every subscriber.
    auto out =
        MakeFrame(json{{"op", "message"}, {"channel", ch}, {"sender", userText}, {"msg", *msg}}.dump());
    for (auto& p : targets)
        p->Send(out);
    Ack(seq);
}

// ---- hub -----------------------------------------------------------------------------------------------

std::shared_ptr<ChatHub> ChatHub::Create(ChatConfig config, std::shared_ptr<RoomBindings> bindings) {
    // The constructor is private, which rules out make_shared. The hub must be owned by a
    // shared_ptr, because NewConnection calls shared_from_this.
    return std::shared_ptr<ChatHub>(new ChatHub(std::move(config), std::move(bindings)));
}

ChatHub::ChatHub(ChatConfig config, std::shared_ptr<RoomBindings> bindings)
    : config_(std::move(config)),
      bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()) {}

// Connections own the hub, so none is left in the maps by the time this runs.
ChatHub::~ChatHub() = default;

std::unique_ptr<SessionHandler> ChatHub::NewConnection(int64_t userId) {
    // The new connection is not counted or reachable by CutUser until its OnOpen.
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

size_t ChatHub::CutUser(int64_t userId) {
    std::vector<std::shared_ptr<Peer>> peers;
    {
        std::lock_guard lock(mutex_);
        // Searches conns_ rather than byUser_, so connections that have not said hello, or were
        // replaced but have not ended, are cut too. Those whose peer is already gone are not
        // counted.
        for (auto& [conn, weak] : conns_)
            if (conn->userId == userId)
                if (auto p = weak.lock()) peers.push_back(std::move(p));
    }
    for (auto& p : peers)
        p->Close(kCloseCut, "connection cut");
    if (!peers.empty()) LogInfo("chat: cut the connections of user " + std::to_string(userId));
    return peers.size();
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
        // Erasing moves the next subscriber into position i, so i stays: with a, b, c and b
        // evicted at 1, c is examined at 1 next. The connection's own list is trimmed as well, to
        // keep the two in step.
        v.erase(v.begin() + long(i));
        c->channels.erase(std::remove(c->channels.begin(), c->channels.end(), channel), c->channels.end());
        if (auto p = conns_[c].lock()) p->Send(frame);
    }
    if (v.empty()) channels_.erase(it);
}

void ChatHub::Shutdown() {
    // Must come before the peers are collected; OnOpen relies on this order.
    stopping_ = true;
    for (auto& p : LivePeers(mutex_, conns_))
        p->Close(kCloseGoingAway, "server shutting down");
}

void ChatHub::AbortAll() {
    for (auto& p : LivePeers(mutex_, conns_))
        p->Abort();
}

}  // namespace rv::server
