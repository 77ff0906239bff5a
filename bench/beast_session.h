// The relay's WebSocket session written on Beast's own websocket::stream, for the load benchmark only: the
// same hub, limits and queue as server/realtime/WsSession.cpp, but every frame is written by Beast, one
// message per write, with the rest waiting in a queue (as in Beast's own chat server example). relay_server
// runs it with `--framing beast`, so that relay_load can measure both framings side by side.
#pragma once

#include <functional>
#include <memory>

#include "server/http/UpgradeRegistry.h"
#include "server/realtime/Wire.h"

namespace rv::bench {

// An upgrade handler that runs a Beast session per connection with a handler from `factory`.
server::UpgradeHandler MakeBeastHandler(
    std::function<std::unique_ptr<server::SessionHandler>(int64_t)> factory, server::SessionLimits limits);

}  // namespace rv::bench
