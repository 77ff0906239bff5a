/*
 * Binds each flag and its environment variable to a field of the caller's relay options, which are
 * filled in when the app parses its arguments. The options must therefore outlive the parsing, and
 * defaults have to be in place before the call, because the help text captures them at
 * registration. A flag on the command line takes precedence over its environment variable. Values
 * outside a stated range make the parsing fail.
 */
#include "server/realtime/RelayFlags.h"

#include <CLI/CLI.hpp>

#include "server/realtime/Relays.h"

namespace rv::server {

void AddRelayFlags(CLI::App& app, RelayOptions& o) {
    auto& rt = o.realtime;
    auto& ch = o.chat;
    app.add_option("--region", rt.rooms.region, "Region name the realtime service reports to its clients")
        ->envname("RUVAK_REGION")
        ->capture_default_str();
    app.add_option("--rt-max-frame-bytes", rt.limits.maxFrameBytes,
                   "Largest realtime frame; a larger one closes the connection")
        ->envname("RUVAK_RT_MAX_FRAME_BYTES")
        ->capture_default_str();
    app.add_option("--rt-rate", rt.limits.framesPerSecond,
                   "Realtime frames per second per connection (0: no limit)")
        ->envname("RUVAK_RT_RATE")
        ->capture_default_str();
    app.add_option("--rt-burst", rt.limits.burst,
                   "Realtime frames a connection may send at once beyond the rate")
        ->envname("RUVAK_RT_BURST")
        ->capture_default_str();
    // Accepts one second to one hour. With 30000, a silent client is pinged after 30 seconds and
    // closed after about 30 more.
    app.add_option(
           "--rt-idle-timeout-ms", rt.limits.idleTimeoutMs,
           "Silence after which the server pings a realtime client; as much again closes the connection")
        ->envname("RUVAK_RT_IDLE_TIMEOUT_MS")
        ->capture_default_str()
        ->check(CLI::Range(int64_t(1000), int64_t(3600 * 1000)));
    app.add_option("--rt-max-per-user", rt.limits.maxPerUser,
                   "Realtime connections one user may hold; a further one closes the oldest")
        ->envname("RUVAK_RT_MAX_PER_USER")
        ->capture_default_str()
        ->check(CLI::Range(size_t(1), size_t(1000)));
    // One flag sets two fields, so it uses a callback instead of a bound variable. Without the
    // flag or its variable the callback does not run and both fields keep their values. There is
    // no single variable to capture a default from, which is why the help text spells it out; keep
    // that text in step with the default in the limits.
    app.add_option_function<int64_t>(
           "--relay-write-stall-ms",
           [&o](int64_t ms) { o.realtime.limits.writeStallMs = o.chat.limits.writeStallMs = ms; },
           "A realtime or chat client whose write takes longer than this is dropped (default 5000)")
        ->envname("RUVAK_RELAY_WRITE_STALL_MS")
        ->check(CLI::Range(int64_t(100), int64_t(600 * 1000)));
    app.add_option("--chat-app-id", ch.chat.appId,
                   "Chat application id that clients must present (a UUID; empty: any)")
        ->envname("RUVAK_CHAT_APP_ID");
    app.add_option("--chat-max-frame-bytes", ch.limits.maxFrameBytes, "Largest chat frame")
        ->envname("RUVAK_CHAT_MAX_FRAME_BYTES")
        ->capture_default_str();
    app.add_option("--chat-rate", ch.limits.framesPerSecond,
                   "Chat frames per second per connection (0: no limit)")
        ->envname("RUVAK_CHAT_RATE")
        ->capture_default_str();
    app.add_option("--chat-max-per-user", ch.limits.maxPerUser,
                   "Chat connections one user may hold; a further one closes the oldest")
        ->envname("RUVAK_CHAT_MAX_PER_USER")
        ->capture_default_str()
        ->check(CLI::Range(size_t(1), size_t(1000)));

    // These go to the realtime service's FaultInjector only; the chat options have no counterpart
    // here.
    auto& f = rt.faults;
    app.add_option("--fault-delay-ms", f.delayMs, "Testing: delay every realtime frame sent to a client")
        ->envname("RUVAK_FAULT_DELAY_MS");
    app.add_option("--fault-jitter-ms", f.jitterMs, "Testing: vary that delay by up to this much either way")
        ->envname("RUVAK_FAULT_JITTER_MS");
    // DropRpc compares the share with a draw from 0 up to but not including 1, so 0 drops nothing,
    // 1 drops every delivery and 0.25 about one in four.
    app.add_option("--fault-drop-rpc", f.dropRpcShare,
                   "Testing: share (0..1) of remote-call deliveries dropped")
        ->envname("RUVAK_FAULT_DROP_RPC")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--fault-cut-every-ms", f.cutEveryMs, "Testing: cut a realtime connection this often")
        ->envname("RUVAK_FAULT_CUT_EVERY_MS");
    // Has an effect only together with a cut interval above 0, as the cutting loop skips
    // everything else without one.
    app.add_option("--fault-cut-user", f.cutUserId,
                   "Testing: whose connection the interval cuts (default: a random member)")
        ->envname("RUVAK_FAULT_CUT_USER");
    // A nonzero seed repeats the same sequence of random draws, though which frame or call gets
    // which draw still depends on the order in which they arrive.
    app.add_option("--fault-seed", f.seed, "Testing: seed of the fault choices (0: from the clock)")
        ->envname("RUVAK_FAULT_SEED");
}

}  // namespace rv::server
