// Request counters, latency histograms, the open-connection gauge and the listener's failures, written as
// Prometheus text.
// Recording takes no lock, and each thread counts in a shard of its own (they are added up when written), so
// that network threads never share a counter's cache line.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rv::server {

class Metrics {
public:
    // `endpoints` are the labels ("GET /v2/users/{id}"); index endpoints.size() is "unmatched".
    explicit Metrics(std::vector<std::string> endpoints);

    void Record(size_t endpoint, int status, double seconds);
    void ConnectionOpened() { ++openConnections_; }
    void ConnectionClosed() { --openConnections_; }
    int64_t openConnections() const { return openConnections_.load(); }
    // A failed accept (out of descriptors and the like), and a connection closed at once for a cap.
    void AcceptFailed() { ++acceptFailures_; }
    void ConnectionRefused() { ++refusedConnections_; }
    uint64_t acceptFailures() const { return acceptFailures_.load(); }
    uint64_t refusedConnections() const { return refusedConnections_.load(); }
    uint64_t RequestCount(size_t endpoint, int status) const;
    std::string Render() const;
    size_t unmatched() const { return endpoints_.size() - 1; }

    static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                        0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

private:
    static constexpr size_t kShards = 8;
    // The status codes get slots in the order first seen; beyond these, a rare one is counted under a lock.
    static constexpr size_t kStatusSlots = 24;
    struct alignas(64) Shard {
        std::array<std::atomic<uint64_t>, kBuckets.size() + 1> buckets{};
        std::atomic<uint64_t> count{0};
        std::atomic<uint64_t> sumMicros{0};
        std::array<std::atomic<uint64_t>, kStatusSlots> byStatus{};
    };
    struct PerEndpoint {
        std::array<Shard, kShards> shards;
    };
    static size_t ThisShard();
    int StatusSlot(int status);
    std::map<int, uint64_t> Counts(size_t endpoint) const;

    std::vector<std::string> endpoints_;
    std::vector<std::unique_ptr<PerEndpoint>> data_;
    // status code -> slot + 1 (0 = none yet), for codes 0..599.
    std::array<std::atomic<uint8_t>, 600> statusSlot_{};
    std::array<int, kStatusSlots> slotStatus_{};
    mutable std::mutex slotsMutex;
    size_t slotsUsed_ = 0;                             // under slotsMutex
    std::map<std::pair<size_t, int>, uint64_t> rare_;  // under slotsMutex
    std::atomic<int64_t> openConnections_{0};
    std::atomic<uint64_t> acceptFailures_{0};
    std::atomic<uint64_t> refusedConnections_{0};
};

}  // namespace rv::server
