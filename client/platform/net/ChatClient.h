// The chat client: connects to the server's chat service as the signed-in user, subscribes to channels,
// sets its online status, publishes messages and receives every message of its channels with the sender
// (its own included: the service echoes them). Events run on the main thread as the application drains
// its main-thread queue. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/net/NetLink.h"
#include "platform/net/NetTypes.h"

namespace rv::net {

struct ChatSettings {
    std::string serverAddress{};  // as for the REST API
    std::string path = "/chat";
    std::string token{};           // the session token of the signed-in user
    TransportFactory transport{};  // none: WebSocket
    int quickResends = 10;
    int maxResendsBeforeDisconnect = 20;
};

enum class ChatState { Disconnected, Connecting, Connected, Disconnecting };

class ChatClient {
public:
    explicit ChatClient(ChatSettings settings);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    // Connects as `userId`, which must be the user of the session token (the service refuses any other).
    bool Connect(const std::string& appId, const std::string& appVersion, const std::string& userId);
    void Disconnect();
    ChatState State() const { return state_; }
    bool IsConnected() const { return state_ == ChatState::Connected; }
    const std::string& UserId() const { return userId_; }

    // Each returns false when not connected (nothing is sent).
    bool Subscribe(const std::string& channel);
    bool Unsubscribe(const std::string& channel);
    bool SetOnlineStatus(int status);
    bool PublishMessage(const std::string& channel, const nlohmann::json& message);
    const std::vector<std::string>& SubscribedChannels() const { return channels_; }

    std::function<void()> onConnected;
    std::function<void(DisconnectCause)> onDisconnected;
    std::function<void(const std::string& channel, bool ok)> onSubscribed;
    std::function<void(const std::string& channel)> onUnsubscribed;
    std::function<void(const std::string& channel, const std::string& sender, const nlohmann::json& message)>
        onMessage;
    std::function<void(const std::string& user, int status)> onStatusUpdate;

private:
    void OnMessage(const nlohmann::json& m);
    void OnClosed(DisconnectCause cause);

    ChatSettings settings_;
    std::unique_ptr<NetLink> link_;
    ChatState state_ = ChatState::Disconnected;
    std::string appId_, appVersion_, userId_;
    uint64_t connectWork_ = 0;
    std::vector<std::string> channels_;
};

}  // namespace rv::net
