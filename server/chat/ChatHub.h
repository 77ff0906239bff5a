// The chat service's logic: users connect with an application id and version, subscribe to channels,
// set their online status and publish; every message reaches every subscriber of its channel with its
// sender. A channel named after a table's realtime room is open only to the users seated at that table.
// Transport-free like the room service; thread-safe, each connection calling in on its own strand.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/realtime/RoomBindings.h"
#include "server/realtime/Wire.h"

namespace rv::server {

struct ChatConfig {
    std::string appId;            // empty: any id of the form of a UUID is accepted
    size_t maxChannelBytes = 64;  // channel names
    size_t maxChannels = 8;       // subscriptions per connection
    int maxMessageDepth = 8;      // nesting of a published message
};

enum class ChatError {
    NotSeated = 5,
    NotSubscribed = 10,
    TooManyChannels = 11,
};

class ChatHub : public std::enable_shared_from_this<ChatHub> {
public:
    static std::shared_ptr<ChatHub> Create(ChatConfig config, std::shared_ptr<RoomBindings> bindings);
    ~ChatHub();

    std::unique_ptr<SessionHandler> NewConnection(int64_t userId);

    std::vector<int64_t> Subscribers(const std::string& channel) const;
    size_t ConnectionCount() const;
    // Fault injection: the user's connections go at once, without a close handshake, as a lost network
    // would. How many went.
    size_t CutUser(int64_t userId);
    // Unsubscribes users no longer seated at the table that `channel` is bound to.
    void EvictUnseated(const std::string& channel);
    void Shutdown();
    // Drops every connection still open after Shutdown() had its time.
    void AbortAll();

    struct Conn;

private:
    ChatHub(ChatConfig config, std::shared_ptr<RoomBindings> bindings);
    friend struct Conn;

    ChatConfig config_;
    std::shared_ptr<RoomBindings> bindings_;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Conn*>> channels_;
    std::unordered_map<Conn*, std::weak_ptr<Peer>> conns_;
    std::unordered_map<int64_t, Conn*> byUser_;  // the newest connection of each user that said hello
    std::atomic<bool> stopping_{false};
};

}  // namespace rv::server
