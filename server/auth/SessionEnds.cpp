/*
 * Spreads the news that a user's sessions have ended to a listener in this process and, through
 * numbered records in the store, to other processes that poll it. Ended writes a record and tells
 * the local listener directly; a thread started by Watch reads new records and tells the listener
 * about those not yet in told_. mutex_ guards the shared state but is released around store reads
 * in the poller and around listener calls.
 */
#include "server/auth/SessionEnds.h"

#include <algorithm>
#include <vector>

#include "server/store/Store.h"
#include "server/util/Clock.h"
#include "server/util/Log.h"

namespace rv::server {

namespace {

// PostgreSQL may commit ends in another order than their numbers; this many numbers below the highest one
// seen are read again, so that a late commit is not missed.
constexpr int64_t kLookBack = 64;

}  // namespace

void SessionEnds::Ended(int64_t userId, const std::string& deviceId) {
    try {
        int64_t seq = store_.AddSessionEnd(userId, deviceId, SystemClock().NowMs());
        std::lock_guard lock(mutex_);
        if (poller_.joinable()) told_.insert(seq);  // the poller will see it too
    } catch (const std::exception& e) {
        LogWarn("could not record the end of the sessions of user " + std::to_string(userId) + ": " +
                e.what());
    }
    // Runs even when the record could not be written, so local connections are still closed.
    Tell(userId, deviceId);
}

void SessionEnds::Watch(Listener listener, int64_t pollMs) {
    std::lock_guard lock(mutex_);
    if (poller_.joinable()) return;
    listener_ = std::move(listener);
    pollMs_ = pollMs;
    stop_ = false;
    last_ = store_.LastSessionEnd();
    poller_ = std::thread([this] { Poll(); });
}

void SessionEnds::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joins without holding mutex_, which Poll needs in order to finish. The listener must not
    // call Stop on the poller thread, as that thread would then join itself.
    if (poller_.joinable()) poller_.join();
    std::lock_guard lock(mutex_);
    listener_ = nullptr;
}

void SessionEnds::Poll() {
    std::unique_lock lock(mutex_);
    bool failing = false;
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(pollMs_), [this] { return stop_; });
        if (stop_) break;
        // With last_ at 500 this reads from 436, so number 440 committed late is still found;
        // told_ filters out the repeats.
        int64_t from = std::max<int64_t>(0, last_ - kLookBack);
        lock.unlock();
        std::vector<SessionEndRecord> ends;
        try {
            ends = store_.SessionEndsAfter(from);
            failing = false;
        } catch (const std::exception& e) {
            // Warns once per outage. last_ stays put after a failed read, so the next round covers
            // the same range.
            if (!failing) LogWarn(std::string("cannot read session ends, will retry: ") + e.what());
            failing = true;
        }
        lock.lock();
        std::vector<SessionEndRecord> fresh;
        for (auto& e : ends) {
            last_ = std::max(last_, e.seq);
            if (told_.insert(e.seq).second) fresh.push_back(std::move(e));
        }
        // Numbers below the look-back range are not read again, so forgetting them bounds the set.
        told_.erase(told_.begin(), told_.lower_bound(last_ - kLookBack));
        lock.unlock();
        for (const auto& e : fresh)
            Tell(e.userId, e.deviceId);
        lock.lock();
    }
}

void SessionEnds::Tell(int64_t userId, const std::string& deviceId) {
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        // Calling a copy outside the lock lets the listener use this object without deadlock.
        listener = listener_;
    }
    if (!listener) return;
    try {
        listener(userId, deviceId);
    } catch (const std::exception& e) {
        LogWarn("closing the connections of ended sessions of user " + std::to_string(userId) +
                " failed: " + e.what());
    }
}

}  // namespace rv::server
