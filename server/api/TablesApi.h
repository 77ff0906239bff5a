// The tables and seats service: creating, setting up, searching, joining and leaving tables, the waiting
// table's status, ready marks, naming the realtime room, and freeing the seats of users who went away.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "server/api/Context.h"
#include "server/http/Router.h"
#include "server/realtime/RoomBindings.h"

namespace rv::server {

class TableService {
public:
    // A seat reads as online this long after its user's last table-status request (or taking the seat).
    static constexpr int64_t kPollFreshMs = 10'000;
    // During a game the clients stop polling; a heartbeat this fresh keeps the seat online then.
    static constexpr int64_t kInGameFreshMs = 25'000;

    TableService(ApiContext& ctx, StoreRoomBindings& bindings);
    void AddRoutes(Router& router);

    // Frees the seats of users with no sign of life (heartbeat, table status, taking the seat) for longer
    // than the online window, and closes tables nobody sits at. Returns the number of seats freed.
    int FreeLapsedSeats();

private:
    struct Handlers;

    void Rebind(const SeatChange& change);
    void NotePoll(int64_t userId);
    int64_t LastPoll(int64_t userId) const;
    bool SeatOnline(const TableRecord& t, const SeatRecord& s) const;

    ApiContext& ctx_;
    StoreRoomBindings& bindings_;
    mutable std::mutex pollMutex_;
    std::unordered_map<int64_t, int64_t> polls_;  // user -> last table-status request
};

}  // namespace rv::server
