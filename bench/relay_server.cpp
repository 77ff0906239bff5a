// The room and chat relays of ruvak-server on their own, for load measurements: the server's HTTP listener
// and upgrade hook with the relay services behind it, exactly as ruvak-server runs them, but with a token
// rule instead of the account store ("Bearer u<N>" is user N), so that thousands of benchmark users need
// no accounts. Prints "listening <port>" when ready and runs until SIGTERM or SIGINT.
//
// Usage: relay_server [--port 0] [--threads 2] [--rate 50] [--burst 100] [--framing own|beast]
// `--framing beast` runs the rooms on Beast's websocket::stream instead of the server's own framing.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/beast_session.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/Router.h"
#include "server/http/UpgradeRegistry.h"
#include "server/realtime/Relays.h"
#include "server/util/Log.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void OnSignal(int) {
    stop = 1;
}

const char* Arg(int argc, char** argv, const char* name, const char* def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return def;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace rv::server;
    SetLogLevel(LogLevel::Warn);
    RelayOptions options;
    options.realtime.limits.framesPerSecond = std::atof(Arg(argc, argv, "--rate", "50"));
    options.realtime.limits.burst = std::atof(Arg(argc, argv, "--burst", "100"));
    // No table service here: every room is open to every token, as the load driver names its rooms.
    Relays relays(options, std::make_shared<MemoryRoomBindings>(UnboundRooms::Open));

    UpgradeRegistry registry;
    registry.authenticate = [](const std::string& token) -> UpgradeUser {
        if (token.size() < 2 || token[0] != 'u') return {};
        return {std::strtoll(token.c_str() + 1, nullptr, 10), token, ""};
    };
    relays.Register(registry);
    if (std::string(Arg(argc, argv, "--framing", "own")) == "beast") {
        RoomHub* hub = &relays.realtime().hub();
        registry.Register(
            "/realtime", rv::bench::MakeBeastHandler([hub](int64_t user) { return hub->NewConnection(user); },
                                                     options.realtime.limits));
    }
    Router router;
    Metrics metrics({});
    HttpOptions http;
    http.threads = size_t(std::atoi(Arg(argc, argv, "--threads", "2")));
    http.maxConnectionsPerAddress = 0;  // every client of the driver comes from one address
    HttpServer server(http, router, metrics, registry);
    uint16_t port = server.Listen("127.0.0.1", uint16_t(std::atoi(Arg(argc, argv, "--port", "0"))));
    std::printf("listening %u\n", unsigned(port));
    std::fflush(stdout);

    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    while (!stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    relays.Shutdown();
    server.Stop();
    return 0;
}
