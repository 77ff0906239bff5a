/*
 * Ties the room hub to its WebSocket endpoint, the seat bindings and the fault settings, creating
 * default bindings and a connection registry when the caller passes none. Callbacks handed to
 * other objects hold the hub weakly, so they do not prolong its life. A background thread polls
 * the fault settings and cuts connections at the set interval until Shutdown, which the destructor
 * also calls.
 */
#include "server/realtime/RealtimeService.h"

#include "server/http/UpgradeRegistry.h"
#include "server/realtime/WsSession.h"
#include "server/util/Log.h"

namespace rv::server {

RealtimeService::RealtimeService(RealtimeOptions options, std::shared_ptr<RoomBindings> bindings,
                                 std::shared_ptr<UserConnections> connections)
    : options_(std::move(options)),
      bindings_(bindings ? std::move(bindings) : std::make_shared<MemoryRoomBindings>()),
      faults_(std::make_shared<FaultInjector>(options_.faults)),
      hub_(RoomHub::Create(options_.rooms, bindings_, faults_)),
      connections_(connections ? std::move(connections) : std::make_shared<UserConnections>()) {
    std::weak_ptr<RoomHub> weak = hub_;
    bindings_->AddListener([weak](const std::string& room) {
        if (auto h = weak.lock()) h->EvictUnseated(room);
    });
    // Started last, since the loop uses the hub and the fault settings at once.
    cutter_ = std::thread([this] { CutLoop(); });
}

RealtimeService::~RealtimeService() {
    Shutdown();
}

void RealtimeService::Register(UpgradeRegistry& upgrades, const std::string& path) {
    std::weak_ptr<RoomHub> weak = hub_;
    auto faults = faults_;
    connections_->Watch(upgrades);
    upgrades.Register(
        path,
        MakeWebSocketHandler(
            [weak](int64_t user) -> std::unique_ptr<SessionHandler> {
                auto h = weak.lock();
                return h ? h->NewConnection(user) : nullptr;
            },
            options_.limits, "realtime", connections_, [faults] { return faults->SampleDelayUs(); }),
        true);
}

void RealtimeService::Shutdown(std::chrono::milliseconds wait) {
    // Only the first call joins the thread, and it does so before closing connections, so no cut
    // runs during the close. Later calls go straight to closing.
    if (!stop_.exchange(true)) {
        if (cutter_.joinable()) cutter_.join();
    }
    CloseConnections(*hub_, wait);
}

void RealtimeService::CutLoop() {
    // Checks the fault settings often enough that a test changing them sees the effect promptly.
    auto last = std::chrono::steady_clock::now();
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FaultConfig c = faults_->config();
        auto now = std::chrono::steady_clock::now();
        if (c.cutEveryMs <= 0) {
            // While cutting is off the start time moves along, so a newly set interval runs in
            // full before its first cut.
            last = now;
            continue;
        }
        if (now - last < std::chrono::milliseconds(c.cutEveryMs)) continue;
        // Counted from the actual cut. With an interval of 50 ms and sleeps of about 20 ms, the
        // third check, near 60 ms, is the first to cut.
        last = now;
        if (c.cutUserId)
            hub_->CutUser(c.cutUserId);
        else
            hub_->CutRandomMember();
    }
}

}  // namespace rv::server
