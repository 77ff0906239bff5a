/*
 * Carries one connection between the transport and the main thread. Open gives the transport a
 * sink whose calls are posted to the main-thread queue, each with a weak reference to alive_, so
 * they run only while that connection is current. Request, like BeginWork, starts an activity in
 * Application::net(), which lasts until it is completed or the connection ends. Fail and the
 * transport's own close meet in OnClosed, which releases everything before it reports the end.
 */
#include "platform/net/NetLink.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Log.h"

namespace rv::net {

NetLink::NetLink(std::string service, TransportFactory factory)
    : service_(std::move(service)),
      factory_(factory ? std::move(factory) : TransportFactory(MakeWebSocketTransport)) {}

// Destroying an open link does not run `closed`: without alive_, actions still in the queue are
// dropped.
NetLink::~NetLink() {
    if (transport_) {
        transport_->Detach();
        transport_->Close();
        transport_.reset();
    }
    alive_.reset();
    EndAllWork();
}

// False means a transport exists already or there is no Application. A connection that fails later
// is reported through `closed`, after which the link can be opened again.
bool NetLink::Open(const NetEndpoint& endpoint, const std::string& token, const NetTiming& timing,
                   Events events) {
    if (transport_ || !Application::instance) return false;
    events_ = std::move(events);
    // A fresh object for each connection, so weak references from an earlier one stay expired.
    alive_ = std::make_shared<Alive>();
    transport_ = factory_();
    MainThreadQueue* queue = &Application::instance->mainQueue();
    std::weak_ptr<Alive> weak = alive_;
    // Each sink call hands over to the main thread; a link that has moved on (closed, reopened or gone)
    // drops what its earlier connection still delivers.
    auto post = [queue, weak, this](std::function<void()> action) {
        // The check runs on the main thread, where alive_ is also reset, so the link cannot go
        // away between the check and the action.
        queue->Post([weak, action = std::move(action)] {
            if (weak.lock()) action();
        });
    };
    NetTransport::Sink sink;
    sink.opened = [post, this] {
        post([this] {
            if (events_.opened) events_.opened();
        });
    };
    sink.text = [post, this](std::string text) {
        // Parsing happens in the sink call, before the hand-over, and with exceptions off: bad
        // text gives a discarded value, which the posted action detects. The shared pointer spares
        // copying the parsed tree along with the action.
        auto msg = std::make_shared<nlohmann::json>(nlohmann::json::parse(text, nullptr, false));
        post([this, msg] {
            // Handlers of `message` rely on this: they get an object whose "op" is a string.
            if (msg->is_discarded() || !msg->is_object() || !msg->contains("op") || !(*msg)["op"].is_string())
                return Fail(DisconnectCause::ProtocolError, "malformed frame from the server");
            if (events_.message) events_.message(*msg);
        });
    };
    sink.closed = [post, this](const TransportClosed& c) {
        DisconnectCause cause = CauseOf(c);
        std::string detail = c.detail;
        if (c.httpStatus) detail += " (HTTP " + std::to_string(c.httpStatus) + ")";
        if (c.code)
            detail += " (close " + std::to_string(c.code) + (c.reason.empty() ? "" : ": " + c.reason) + ")";
        post([this, cause, detail] { OnClosed(cause, detail); });
    };
    NetTransport::Headers headers;
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    transport_->Open(endpoint, headers, timing, std::move(sink));
    return true;
}

void NetLink::Send(const nlohmann::json& msg) {
    if (transport_) transport_->Send(msg.dump());
}

// A number is used up even when no transport is open; nothing is then sent or registered.
int64_t NetLink::Request(nlohmann::json msg) {
    int64_t seq = nextSeq_++;
    msg["seq"] = seq;
    if (!transport_) return seq;
    // Begun before the send, so the virtual clock is already held back when the frame goes out.
    if (Application::instance) pending_[seq] = Application::instance->net().Begin(kNetLeadSeconds);
    transport_->Send(msg.dump());
    return seq;
}

// Unknown or already completed numbers are ignored, so a repeated reply does no harm.
void NetLink::Complete(int64_t seq) {
    auto it = pending_.find(seq);
    if (it == pending_.end()) return;
    if (Application::instance) Application::instance->net().End(it->second);
    pending_.erase(it);
}

// Returns 0 without an Application, which EndWork takes as nothing to end.
uint64_t NetLink::BeginWork() {
    if (!Application::instance) return 0;
    uint64_t id = Application::instance->net().Begin(kNetLeadSeconds);
    work_.push_back(id);
    return id;
}

// Zeroes the caller's id, so a second call with the same variable does nothing.
void NetLink::EndWork(uint64_t& id) {
    if (!id) return;
    if (Application::instance) Application::instance->net().End(id);
    work_.erase(std::remove(work_.begin(), work_.end(), id), work_.end());
    id = 0;
}

void NetLink::EndAllWork() {
    if (Application::instance) {
        for (auto& [seq, id] : pending_)
            Application::instance->net().End(id);
        for (uint64_t id : work_)
            Application::instance->net().End(id);
    }
    pending_.clear();
    work_.clear();
}

// transport_ stays set, and active() true, until the transport's closed event has come through the
// queue.
void NetLink::Close() {
    if (transport_) transport_->Close();
}

// Reports the given cause itself. A closed event that the transport had already queued is dropped,
// because OnClosed resets alive_.
void NetLink::Fail(DisconnectCause cause, const std::string& detail) {
    if (!transport_) return;
    transport_->Detach();
    transport_->Close();
    OnClosed(cause, detail);
}

void NetLink::OnClosed(DisconnectCause cause, const std::string& detail) {
    // A missing transport means the end was already reported; this keeps `closed` to one call per
    // connection.
    if (!transport_) return;
    transport_->Detach();
    transport_.reset();
    alive_.reset();  // later actions of this connection are dropped
    EndAllWork();
    Log::Infof(service_, ": disconnected, cause ", ToString(cause), detail.empty() ? "" : ": ", detail);
    // Moved to a local and called last: the callback may reopen or even destroy this link, as no
    // member is touched afterwards.
    auto closed = std::move(events_.closed);
    events_ = {};
    if (closed) closed(cause, detail);
}

DisconnectCause NetLink::CauseOf(const TransportClosed& c) {
    using K = TransportClosed::Kind;
    switch (c.kind) {
        case K::Requested:
            return DisconnectCause::DisconnectByClient;
        case K::ConnectFailed:
            return DisconnectCause::ConnectFailed;
        case K::Refused:
            // Only 401 and 403 count as a refused token; a 503, say, is ConnectFailed.
            return c.httpStatus == 401 || c.httpStatus == 403 ? DisconnectCause::AuthenticationRejected
                                                              : DisconnectCause::ConnectFailed;
        case K::Lost:
            return DisconnectCause::ConnectionLost;
        case K::TimedOut:
            return DisconnectCause::Timeout;
        case K::ProtocolError:
            return DisconnectCause::ProtocolError;
        case K::ClosedByServer:
            // The WebSocket standard leaves codes from 4000 to 4999 to applications, so those
            // cases must agree with what the server sends. Codes without a case become
            // ClosedByServer.
            switch (c.code) {
                case 1001:
                    return DisconnectCause::ServerShutdown;
                case 1002:
                case 1003:
                case 1007:
                case 1008:
                case 1009:
                    return DisconnectCause::ProtocolError;
                case 4000:
                    return DisconnectCause::ConnectionLost;
                case 4001:
                    return DisconnectCause::ReplacedByNewConnection;
                case 4002:  // the session of the token ended: as if the token were refused now
                case 4003:
                    return DisconnectCause::AuthenticationRejected;
                case 4004:
                    return DisconnectCause::VersionMismatch;
                case 4006:
                    return DisconnectCause::NotSeated;
                default:
                    return DisconnectCause::ClosedByServer;
            }
    }
    // Reached only if `kind` holds a value without a case above.
    return DisconnectCause::ConnectionLost;
}

}  // namespace rv::net
