#include "server/realtime/UserConnections.h"

#include <algorithm>
#include <utility>

#include "server/http/UpgradeRegistry.h"
#include "server/util/Log.h"

namespace rv::server {

namespace {

// How long an end is remembered for connections that register late (see recent_): longer than any
// handshake takes.
constexpr auto kRecentEnds = std::chrono::seconds(15);

void Erase(std::vector<uint64_t>& ids, uint64_t id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

class TrackedHandler final : public SessionHandler {
public:
    TrackedHandler(std::unique_ptr<SessionHandler> inner, std::shared_ptr<UserConnections> all,
                   std::string service, ConnectionOwner owner, size_t maxPerUser)
        : inner_(std::move(inner)),
          all_(std::move(all)),
          service_(std::move(service)),
          owner_(std::move(owner)),
          maxPerUser_(maxPerUser) {}
    ~TrackedHandler() override {
        if (id_) all_->Remove(id_);
    }
    void OnOpen(const std::shared_ptr<Peer>& peer) override {
        inner_->OnOpen(peer);
        id_ = all_->Add(service_, owner_, peer, maxPerUser_);
    }
    void OnFrame(std::string_view text) override { inner_->OnFrame(text); }
    void OnEnd(const SessionEnd& end) override {
        if (id_) all_->Remove(std::exchange(id_, 0));
        inner_->OnEnd(end);
    }

private:
    std::unique_ptr<SessionHandler> inner_;
    std::shared_ptr<UserConnections> all_;
    std::string service_;
    ConnectionOwner owner_;
    size_t maxPerUser_;
    uint64_t id_ = 0;
};

}  // namespace

std::unique_ptr<SessionHandler> UserConnections::Track(std::unique_ptr<SessionHandler> handler,
                                                       std::string service, ConnectionOwner owner,
                                                       size_t maxPerUser) {
    return std::make_unique<TrackedHandler>(std::move(handler), shared_from_this(), std::move(service),
                                            std::move(owner), maxPerUser);
}

void UserConnections::Watch(UpgradeRegistry& upgrades) {
    {
        std::lock_guard lock(mutex_);
        if (watching_ == &upgrades) return;
        watching_ = &upgrades;
    }
    // The server sets its check only when it starts, after the relays registered: it is read when used.
    upgrades.AddSessionListener(
        [weak = weak_from_this(), &upgrades](int64_t userId, const std::string& deviceId) {
            if (auto self = weak.lock()) self->SessionsEnded(userId, deviceId, upgrades.sessionAlive);
        });
}

uint64_t UserConnections::Add(const std::string& service, const ConnectionOwner& owner,
                              const std::shared_ptr<Peer>& peer, size_t maxPerUser) {
    std::shared_ptr<Peer> oldest;
    bool recheck = false;
    SessionAlive alive;
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        auto& mine = byUser_[owner.userId];
        size_t count = 0;
        uint64_t oldestId = 0;
        for (uint64_t other : mine) {
            const Entry& e = entries_.at(other);
            if (e.service != service) continue;
            if (!oldestId) oldestId = other;
            ++count;
        }
        if (maxPerUser > 0 && count >= maxPerUser) {
            oldest = entries_.at(oldestId).peer.lock();
            Erase(mine, oldestId);
            if (!entries_.at(oldestId).owner.deviceId.empty())
                Erase(byDevice_[entries_.at(oldestId).owner.deviceId], oldestId);
            entries_.erase(oldestId);
        }
        entries_[id] = Entry{service, owner, peer};
        mine.push_back(id);
        if (!owner.deviceId.empty()) byDevice_[owner.deviceId].push_back(id);
        PruneLocked();
        for (const auto& r : recent_)
            recheck =
                recheck || r.userId == owner.userId || (!r.deviceId.empty() && r.deviceId == owner.deviceId);
        alive = alive_;
    }
    if (oldest) {
        LogInfo(service + ": user " + std::to_string(owner.userId) + " opened more than " +
                std::to_string(maxPerUser) + " connections; closing the oldest");
        oldest->Close(kCloseReplaced, "too many connections of this user; the oldest goes");
    }
    if (recheck && alive && !owner.session.empty() && !alive(owner.session))
        peer->Close(kCloseSessionEnded, "the session has ended");
    return id;
}

void UserConnections::Remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    auto u = byUser_.find(it->second.owner.userId);
    if (u != byUser_.end()) {
        Erase(u->second, id);
        if (u->second.empty()) byUser_.erase(u);
    }
    if (!it->second.owner.deviceId.empty()) {
        auto d = byDevice_.find(it->second.owner.deviceId);
        if (d != byDevice_.end()) {
            Erase(d->second, id);
            if (d->second.empty()) byDevice_.erase(d);
        }
    }
    entries_.erase(it);
}

void UserConnections::PruneLocked() {
    auto now = std::chrono::steady_clock::now();
    while (!recent_.empty() && now - recent_.front().at > kRecentEnds)
        recent_.pop_front();
}

std::vector<uint64_t> UserConnections::IdsLocked(int64_t userId, const std::string& deviceId) const {
    std::vector<uint64_t> ids;
    if (auto u = byUser_.find(userId); u != byUser_.end()) ids = u->second;
    if (!deviceId.empty())
        if (auto d = byDevice_.find(deviceId); d != byDevice_.end())
            for (uint64_t id : d->second)
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

void UserConnections::SessionsEnded(int64_t userId, const std::string& deviceId, const SessionAlive& alive) {
    struct Candidate {
        std::string session;
        std::shared_ptr<Peer> peer;
        std::string service;
        int64_t userId;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(mutex_);
        PruneLocked();
        recent_.push_back({std::chrono::steady_clock::now(), userId, deviceId});
        if (alive) alive_ = alive;
        for (uint64_t id : IdsLocked(userId, deviceId)) {
            const Entry& e = entries_.at(id);
            if (auto p = e.peer.lock())
                candidates.push_back({e.owner.session, std::move(p), e.service, e.owner.userId});
        }
    }
    if (!alive) return;
    // The store is asked once per session, outside the lock.
    std::unordered_map<std::string, bool> checked;
    for (auto& c : candidates) {
        if (c.session.empty()) continue;
        auto it = checked.find(c.session);
        if (it == checked.end()) it = checked.emplace(c.session, alive(c.session)).first;
        if (it->second) continue;
        LogInfo(c.service + ": closing a connection of user " + std::to_string(c.userId) +
                ": its session ended");
        c.peer->Close(kCloseSessionEnded, "the session has ended");
    }
}

size_t UserConnections::Count(const std::string& service, int64_t userId) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    if (auto u = byUser_.find(userId); u != byUser_.end())
        for (uint64_t id : u->second)
            n += entries_.at(id).service == service;
    return n;
}

}  // namespace rv::server
