// The main-thread side of one connection to a network service, shared by the realtime and chat clients:
// opens the transport with the session token, hands every frame from the network thread to the main
// thread through the application's main-thread queue (as parsed JSON), numbers requests, and keeps the
// virtual clock from running ahead of work still on the wire (Application::net()). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/NetTypes.h"
#include "platform/net/Transport.h"

namespace rv::net {

// How far virtual time may run ahead of real time while a request is on the wire. Small, so that a
// client's time-outs never fire in virtual time before the network had its real chance; every request on
// loopback takes well under a millisecond, so virtual-time games pause only briefly per message.
constexpr double kNetLeadSeconds = 0.1;

class NetLink {
public:
    struct Events {
        std::function<void()> opened;                        // the transport is up: send the hello
        std::function<void(const nlohmann::json&)> message;  // one frame from the server
        std::function<void(DisconnectCause, const std::string& detail)> closed;  // the end; once
    };

    // `service` names the service in log lines; `factory` makes the transport (WebSocket by default).
    explicit NetLink(std::string service, TransportFactory factory = nullptr);
    ~NetLink();
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    // Starts a connection; false when one is open already. Requires a running Application, which must
    // outlive this link.
    bool Open(const NetEndpoint& endpoint, const std::string& token, const NetTiming& timing, Events events);
    bool active() const { return transport_ != nullptr; }

    void Send(const nlohmann::json& msg);
    // Sends `msg` with a new "seq" and registers it as outstanding work until Complete(seq).
    int64_t Request(nlohmann::json msg);
    void Complete(int64_t seq);

    // Outstanding work that is not a numbered request (connecting, for instance).
    uint64_t BeginWork();
    void EndWork(uint64_t& id);

    // Ends the connection politely; `closed` follows with DisconnectByClient.
    void Close();
    // Ends it at once from our side (the server broke the protocol); `closed` runs before this returns.
    void Fail(DisconnectCause cause, const std::string& detail);

    static DisconnectCause CauseOf(const TransportClosed& c);

private:
    void OnClosed(DisconnectCause cause, const std::string& detail);
    void EndAllWork();

    struct Alive {};
    std::string service_;
    TransportFactory factory_;
    std::unique_ptr<NetTransport> transport_;
    std::shared_ptr<Alive> alive_;  // posted actions of the current connection hold a weak reference
    Events events_;
    int64_t nextSeq_ = 1;
    std::map<int64_t, uint64_t> pending_;  // seq -> activity id
    std::vector<uint64_t> work_;
};

}  // namespace rv::net
