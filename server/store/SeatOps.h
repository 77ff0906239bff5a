// The steps that seat changes are made of, shared by the table service's queries (TableStore.cpp) and the
// invitations (FriendStore.cpp), so that an accepted invitation seats a user exactly as a join does. Each
// runs inside the caller's seat transaction.
#pragma once

#include <cstdint>

#include "server/store/Database.h"
#include "server/store/Store.h"

namespace rv::server::seatops {

// Every seat change of every table takes this lock on PostgreSQL, so that the checks and the writes of one
// change see the result of the change before it (one seat per user spans tables). SQLite's write
// transactions are serial already.
constexpr const char* kSeatLock = "SELECT pg_advisory_xact_lock(7215060103)";

template <typename Fn>
auto SeatTransaction(ConnectionPool& pool, Dialect dialect, Fn&& fn) {
    auto c = pool.Acquire();
    return InTransaction(*c, true, [&](Connection& cx) {
        if (dialect == Dialect::Postgres) cx.ExecScript(kSeatLock);
        return fn(cx);
    });
}

// Writes the binding of the table's room (when it has one) from the seats as they are now.
void SyncBinding(Connection& cx, int64_t tableId, SeatChange& change);
// Frees the user's seat (at `tableId`, or wherever it is with 0). Returns the table left, or 0.
int64_t LeaveIn(Connection& cx, int64_t userId, int64_t tableId, SeatChange& change);
void TakeSeat(Connection& cx, int64_t tableId, int slot, int64_t userId, int64_t nowMs);
int64_t NewTable(Connection& cx, int64_t hostId, bool league, int64_t nowMs);
// Seats `userId` at `slot` when the seat lets them (see Store::JoinSeat); the refusal in `r.error`.
void JoinIn(Connection& cx, int64_t tableId, int slot, int64_t userId, bool passwordOk, int64_t nowMs,
            SeatResult& r);

}  // namespace rv::server::seatops
