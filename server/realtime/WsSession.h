// Runs a WebSocket session on a connection that the HTTP listener handed over after an upgrade request.
// WsSession.cpp is the one file of the relays that includes Beast (besides the listener, HttpServer.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/http/UpgradeRegistry.h"
#include "server/realtime/Wire.h"

namespace rv::server {

struct UpgradeContext;
class UserConnections;

// Completes the handshake and drives the connection until it ends. `service` names the service in log
// lines ("realtime", "chat"). `delay`, when set, holds every outgoing frame back by its sample (frames to
// one client keep their order). While open, the connection is registered in `connections` (when given).
// Returns at once; the session lives on the connection's strand.
void RunWebSocketSession(std::unique_ptr<UpgradeContext> ctx, const SessionLimits& limits,
                         std::unique_ptr<SessionHandler> handler, std::string service,
                         DelaySampler delay = {}, std::shared_ptr<UserConnections> connections = nullptr);

// An upgrade handler that runs a session per connection with a handler from `factory` (given the user of
// the connection's session token), registered in `connections` while it is open. Built here so that only
// this file needs the upgrade context's Beast types.
using HandlerFactory = std::function<std::unique_ptr<SessionHandler>(int64_t userId)>;
UpgradeHandler MakeWebSocketHandler(HandlerFactory factory, SessionLimits limits, std::string service,
                                    std::shared_ptr<UserConnections> connections, DelaySampler delay = {});

}  // namespace rv::server
