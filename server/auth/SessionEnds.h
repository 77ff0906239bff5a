// Tells every server node that sessions of an account have ended (a sign-out, a password reset, a deletion,
// a disable, a sign-in elsewhere), so that their realtime and chat connections close at once: those check
// the session token only when they open. The news goes through the database, which the other nodes and the
// `admin` command share; the listener of this node hears its own news at once and the others' within a
// poll interval. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace rv::server {

class Store;

class SessionEnds {
public:
    explicit SessionEnds(Store& store) : store_(store) {}
    ~SessionEnds() { Stop(); }
    SessionEnds(const SessionEnds&) = delete;
    SessionEnds& operator=(const SessionEnds&) = delete;

    // Sessions of `userId` ended; with `deviceId`, whichever other account's session was on that device
    // ended too (a sign-in there). Call after the change is in the database. Never throws: the change itself
    // has been made, and a failure here only delays the closes until the connections fail on their own.
    void Ended(int64_t userId, const std::string& deviceId = "");

    using Listener = std::function<void(int64_t userId, const std::string& deviceId)>;
    // Starts telling `listener` of every end from now on: this process's at once, other processes' within
    // `pollMs`. Once; Stop ends it.
    void Watch(Listener listener, int64_t pollMs = 250);
    void Stop();

private:
    void Poll();
    void Tell(int64_t userId, const std::string& deviceId);

    Store& store_;
    Listener listener_;
    int64_t pollMs_ = 250;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::set<int64_t> told_;  // numbers of the ends already told (ours, and the polled ones still in view)
    int64_t last_ = 0;        // the highest number seen
    std::thread poller_;
};

}  // namespace rv::server
