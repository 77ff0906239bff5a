// Command-line flags (with environment-variable equivalents) of the room and chat services.
#pragma once

namespace CLI {
class App;
}

namespace rv::server {

struct RelayOptions;

void AddRelayFlags(CLI::App& app, RelayOptions& options);

}  // namespace rv::server
