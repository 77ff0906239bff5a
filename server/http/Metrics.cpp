/*
 * Counts requests by endpoint and status and writes the totals as Prometheus text. Record adds to
 * atomics in the calling thread's shard; Counts and Render sum the shards when asked. A status
 * gets a slot number on first sight, and one without a slot is counted in rare_ under slotsMutex,
 * so Counts merges both sources. The counters are relaxed and read one by one, so output rendered
 * under load may catch a request half recorded.
 */
#include "server/http/Metrics.h"

#include <climits>
#include <cstdint>
#include <cstdio>

namespace rv::server {
namespace {

// Label values stand in double quotes, so a backslash, a quote or a raw newline would break the
// line: a"b becomes a\"b.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

Metrics::Metrics(std::vector<std::string> endpoints) : endpoints_(std::move(endpoints)) {
    // Must stay last: unmatched() is computed as the final index. data_ is then filled to the same
    // length, so one index serves both vectors.
    endpoints_.push_back("unmatched");
    for (size_t i = 0; i < endpoints_.size(); ++i)
        data_.push_back(std::make_unique<PerEndpoint>());
}

size_t Metrics::ThisShard() {
    static std::atomic<size_t> next{0};
    // Threads take shards in turn on their first call and keep them. A ninth thread shares shard 0
    // with the first, which costs speed but loses no counts, as the counters are atomic.
    thread_local size_t mine = next++ % kShards;
    return mine;
}

// Returns the slot of a status, claiming one if needed, or -1 when the code is outside 0..599 or
// the slots are used up. The table stores slot + 1, so with 200 seen first and 404 second it holds
// 1 and 2, and this returns 0 and 1.
int Metrics::StatusSlot(int status) {
    if (status < 0 || status >= static_cast<int>(statusSlot_.size())) return -1;
    if (uint8_t s = statusSlot_[static_cast<size_t>(status)].load(std::memory_order_acquire)) return s - 1;
    std::lock_guard lock(slotsMutex);
    // Looks again under the lock: another thread may have claimed a slot for this status since the
    // first load, and a second claim would split its count.
    if (uint8_t s = statusSlot_[static_cast<size_t>(status)].load(std::memory_order_relaxed)) return s - 1;
    if (slotsUsed_ == kStatusSlots) return -1;
    slotStatus_[slotsUsed_] = status;
    statusSlot_[static_cast<size_t>(status)].store(static_cast<uint8_t>(slotsUsed_ + 1),
                                                   std::memory_order_release);
    return static_cast<int>(slotsUsed_++);
}

void Metrics::Record(size_t endpoint, int status, double seconds) {
    if (endpoint >= data_.size()) endpoint = unmatched();
    Shard& e = data_[endpoint]->shards[ThisShard()];
    // Finds the first bound not below the time: 0.003 s passes 0.0005, 0.001 and 0.0025 and lands
    // in bucket 3 (0.005). Anything above 2.5 s ends at index 12, the extra bucket.
    size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b])
        ++b;
    e.buckets[b].fetch_add(1, std::memory_order_relaxed);
    e.count.fetch_add(1, std::memory_order_relaxed);
    e.sumMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
    int slot = StatusSlot(status);
    if (slot >= 0) {
        e.byStatus[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::lock_guard lock(slotsMutex);
    ++rare_[{endpoint, status}];
}

// Does not check `endpoint`; callers pass an index below data_.size(). The lock keeps slotsUsed_,
// slotStatus_ and rare_ still while they are read.
std::map<int, uint64_t> Metrics::Counts(size_t endpoint) const {
    std::map<int, uint64_t> out;
    std::lock_guard lock(slotsMutex);
    for (size_t slot = 0; slot < slotsUsed_; ++slot) {
        uint64_t n = 0;
        for (const Shard& sh : data_[endpoint]->shards)
            n += sh.byStatus[slot].load(std::memory_order_relaxed);
        if (n) out[slotStatus_[slot]] += n;
    }
    // rare_ is ordered by endpoint, then status, so the lowest possible int starts at this
    // endpoint's first entry.
    for (auto it = rare_.lower_bound({endpoint, INT32_MIN}); it != rare_.end() && it->first.first == endpoint;
         ++it)
        out[it->first.second] += it->second;
    return out;
}

uint64_t Metrics::RequestCount(size_t endpoint, int status) const {
    if (endpoint >= data_.size()) return 0;
    auto counts = Counts(endpoint);
    auto it = counts.find(status);
    return it == counts.end() ? 0 : it->second;
}

std::string Metrics::Render() const {
    std::string out;
    out += "# HELP ruvak_http_requests_total HTTP requests by endpoint and status.\n";
    out += "# TYPE ruvak_http_requests_total counter\n";
    for (size_t i = 0; i < data_.size(); ++i) {
        for (const auto& [status, n] : Counts(i)) {
            out += "ruvak_http_requests_total{endpoint=\"" + Escape(endpoints_[i]) + "\",status=\"" +
                   std::to_string(status) + "\"} " + std::to_string(n) + "\n";
        }
    }
    out += "# HELP ruvak_http_request_duration_seconds Time from a complete request to its reply.\n";
    out += "# TYPE ruvak_http_request_duration_seconds histogram\n";
    char num[32];
    for (size_t i = 0; i < data_.size(); ++i) {
        std::array<uint64_t, kBuckets.size() + 1> buckets{};
        uint64_t total = 0, sumMicros = 0;
        for (const Shard& sh : data_[i]->shards) {
            for (size_t b = 0; b < buckets.size(); ++b)
                buckets[b] += sh.buckets[b].load(std::memory_order_relaxed);
            total += sh.count.load(std::memory_order_relaxed);
            sumMicros += sh.sumMicros.load(std::memory_order_relaxed);
        }
        if (!total) continue;
        std::string label = "endpoint=\"" + Escape(endpoints_[i]) + "\"";
        // Prometheus buckets are cumulative: counts of 2, 1 and 0 are written as 2, 3 and 3.
        uint64_t cumulative = 0;
        for (size_t b = 0; b < kBuckets.size(); ++b) {
            cumulative += buckets[b];
            std::snprintf(num, sizeof num, "%g", kBuckets[b]);
            out += "ruvak_http_request_duration_seconds_bucket{" + label + ",le=\"" + num + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        cumulative += buckets[kBuckets.size()];
        out += "ruvak_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
               std::to_string(cumulative) + "\n";
        std::snprintf(num, sizeof num, "%.6f", static_cast<double>(sumMicros) / 1e6);
        out += "ruvak_http_request_duration_seconds_sum{" + label + "} " + num + "\n";
        // Uses the bucket sum rather than `total`, so that _count equals the +Inf bucket even if a
        // request was recorded between the loads.
        out +=
            "ruvak_http_request_duration_seconds_count{" + label + "} " + std::to_string(cumulative) + "\n";
    }
    out += "# HELP ruvak_http_open_connections Client connections open now (WebSocket ones included).\n";
    out += "# TYPE ruvak_http_open_connections gauge\n";
    out += "ruvak_http_open_connections " + std::to_string(openConnections_.load()) + "\n";
    out +=
        "# HELP ruvak_http_accept_failures_total Connections the listener could not accept (out of "
        "descriptors and the like).\n";
    out += "# TYPE ruvak_http_accept_failures_total counter\n";
    out += "ruvak_http_accept_failures_total " + std::to_string(acceptFailures_.load()) + "\n";
    out +=
        "# HELP ruvak_http_refused_connections_total Connections closed at once: too many in all or "
        "from one address.\n";
    out += "# TYPE ruvak_http_refused_connections_total counter\n";
    out += "ruvak_http_refused_connections_total " + std::to_string(refusedConnections_.load()) + "\n";
    return out;
}

}  // namespace rv::server
