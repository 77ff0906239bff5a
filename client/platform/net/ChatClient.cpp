/*
 * Runs a chat session over one NetLink. Connect opens the link and sends a hello; the server's
 * welcome makes the state Connected, and until then the subscribe, status and publish calls send
 * nothing. Frames from the server go through OnMessage, which keeps the channel list and runs the
 * callbacks. When the link reports its end, asked for or not, OnClosed resets the state so that
 * Connect can be used again.
 */
#include "platform/net/ChatClient.h"

#include <algorithm>

#include "platform/Log.h"

namespace rv::net {

using nlohmann::json;

ChatClient::ChatClient(ChatSettings settings) : settings_(std::move(settings)) {}

ChatClient::~ChatClient() = default;

// True means only that the attempt has started; onConnected or onDisconnected tells the outcome.
// When it returns false, neither callback runs for this call.
bool ChatClient::Connect(const std::string& appId, const std::string& appVersion, const std::string& userId) {
    if (state_ != ChatState::Disconnected) return false;
    auto ep = ParseServiceAddress(settings_.serverAddress, settings_.path);
    if (!ep) {
        Log::Errorf("chat: unusable server address '", settings_.serverAddress, "'");
        return false;
    }
    appId_ = appId;
    appVersion_ = appVersion;
    userId_ = userId;
    link_ = std::make_unique<NetLink>("chat", settings_.transport);
    NetLink::Events ev;
    ev.opened = [this] {
        link_->Send(
            {{"op", "hello"}, {"v", 1}, {"app", appId_}, {"appVersion", appVersion_}, {"user", userId_}});
    };
    ev.message = [this](const json& m) { OnMessage(m); };
    ev.closed = [this](DisconnectCause c, const std::string&) { OnClosed(c); };
    if (!link_->Open(*ep, settings_.token,
                     TimingFromResends(settings_.quickResends, settings_.maxResendsBeforeDisconnect),
                     std::move(ev))) {
        link_.reset();
        return false;
    }
    // Set after Open without a race: the link's events wait in the main-thread queue and cannot
    // run before this function is done.
    state_ = ChatState::Connecting;
    connectWork_ = link_->BeginWork();
    return true;
}

// Only asks for the close. The state stays Disconnecting until OnClosed runs, and a second call
// does nothing.
void ChatClient::Disconnect() {
    if (!link_ || state_ == ChatState::Disconnected || state_ == ChatState::Disconnecting) return;
    state_ = ChatState::Disconnecting;
    link_->Close();
}

// channels_ is left alone here; it changes when the server confirms with "subscribed".
bool ChatClient::Subscribe(const std::string& channel) {
    if (state_ != ChatState::Connected) return false;
    link_->Request({{"op", "subscribe"}, {"channel", channel}});
    return true;
}

bool ChatClient::Unsubscribe(const std::string& channel) {
    if (state_ != ChatState::Connected) return false;
    link_->Request({{"op", "unsubscribe"}, {"channel", channel}});
    return true;
}

bool ChatClient::SetOnlineStatus(int status) {
    if (state_ != ChatState::Connected) return false;
    link_->Request({{"op", "status"}, {"status", status}});
    return true;
}

bool ChatClient::PublishMessage(const std::string& channel, const json& message) {
    if (state_ != ChatState::Connected) return false;
    link_->Request({{"op", "publish"}, {"channel", channel}, {"msg", message}});
    return true;
}

void ChatClient::OnMessage(const json& m) {
    // A frame that carries a request's "seq" ends that request's outstanding work, whether it
    // reports success or an error.
    if (auto seq = m.find("seq"); seq != m.end() && seq->is_number_integer())
        link_->Complete(seq->get<int64_t>());
    // NetLink has already checked that "op" exists and is a string, so this cannot throw.
    const std::string& op = m["op"].get_ref<const std::string&>();
    // A missing or non-string field reads as empty text.
    auto text = [&m](const char* k) {
        auto it = m.find(k);
        return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (op == "welcome") {
        // A second welcome also ends the connection, since the first one left the Connecting
        // state.
        if (state_ != ChatState::Connecting)
            return link_->Fail(DisconnectCause::ProtocolError, "unexpected welcome");
        state_ = ChatState::Connected;
        link_->EndWork(connectWork_);
        if (onConnected) onConnected();
    } else if (op == "message") {
        auto msg = m.find("msg");
        if (msg == m.end()) return;
        if (onMessage) onMessage(text("channel"), text("sender"), *msg);
    } else if (op == "subscribed") {
        std::string ch = text("channel");
        // A repeated confirmation adds no second entry, though onSubscribed still runs.
        if (std::find(channels_.begin(), channels_.end(), ch) == channels_.end()) channels_.push_back(ch);
        if (onSubscribed) onSubscribed(ch, true);
    } else if (op == "unsubscribed") {
        std::string ch = text("channel");
        channels_.erase(std::remove(channels_.begin(), channels_.end(), ch), channels_.end());
        if (onUnsubscribed) onUnsubscribed(ch);
    } else if (op == "presence") {
        auto st = m.find("status");
        if (onStatusUpdate && st != m.end() && st->is_number_integer())
            onStatusUpdate(text("user"), st->get<int>());
    } else if (op == "error") {
        Log::Errorf("chat: ", text("req"), " refused: ", text("msg"));
        // Other refused requests are only logged.
        if (text("req") == "subscribe" && onSubscribed) onSubscribed(text("channel"), false);
    }
}

// The link has already ended its outstanding work, so the id is just forgotten. State and channels
// are reset first, so onDisconnected sees a disconnected client.
void ChatClient::OnClosed(DisconnectCause cause) {
    connectWork_ = 0;
    channels_.clear();
    state_ = ChatState::Disconnected;
    if (onDisconnected) onDisconnected(cause);
}

}  // namespace rv::net
