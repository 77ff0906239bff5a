#include "server/http/Metrics.h"

#include <cstdio>

namespace rv::server {
namespace {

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
    endpoints_.push_back("unmatched");
    for (size_t i = 0; i < endpoints_.size(); ++i)
        data_.push_back(std::make_unique<PerEndpoint>());
}

void Metrics::Record(size_t endpoint, int status, double seconds) {
    if (endpoint >= data_.size()) endpoint = unmatched();
    PerEndpoint& e = *data_[endpoint];
    size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b])
        ++b;
    e.buckets[b].fetch_add(1, std::memory_order_relaxed);
    e.count.fetch_add(1, std::memory_order_relaxed);
    e.sumMicros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
    std::atomic<uint64_t>* counter;
    {
        std::lock_guard lock(e.statusMutex);
        auto& slot = e.byStatus[status];
        if (!slot) slot = std::make_unique<std::atomic<uint64_t>>(0);
        counter = slot.get();
    }
    counter->fetch_add(1, std::memory_order_relaxed);
}

uint64_t Metrics::RequestCount(size_t endpoint, int status) const {
    if (endpoint >= data_.size()) return 0;
    const PerEndpoint& e = *data_[endpoint];
    std::lock_guard lock(e.statusMutex);
    auto it = e.byStatus.find(status);
    return it == e.byStatus.end() ? 0 : it->second->load();
}

std::string Metrics::Render() const {
    std::string out;
    out += "# HELP ruvak_http_requests_total HTTP requests by endpoint and status.\n";
    out += "# TYPE ruvak_http_requests_total counter\n";
    for (size_t i = 0; i < data_.size(); ++i) {
        std::lock_guard lock(data_[i]->statusMutex);
        for (const auto& [status, n] : data_[i]->byStatus) {
            out += "ruvak_http_requests_total{endpoint=\"" + Escape(endpoints_[i]) + "\",status=\"" +
                   std::to_string(status) + "\"} " + std::to_string(n->load()) + "\n";
        }
    }
    out += "# HELP ruvak_http_request_duration_seconds Time from a complete request to its reply.\n";
    out += "# TYPE ruvak_http_request_duration_seconds histogram\n";
    char num[32];
    for (size_t i = 0; i < data_.size(); ++i) {
        const PerEndpoint& e = *data_[i];
        uint64_t total = e.count.load();
        if (!total) continue;
        std::string label = "endpoint=\"" + Escape(endpoints_[i]) + "\"";
        uint64_t cumulative = 0;
        for (size_t b = 0; b < kBuckets.size(); ++b) {
            cumulative += e.buckets[b].load();
            std::snprintf(num, sizeof num, "%g", kBuckets[b]);
            out += "ruvak_http_request_duration_seconds_bucket{" + label + ",le=\"" + num + "\"} " +
                   std::to_string(cumulative) + "\n";
        }
        cumulative += e.buckets[kBuckets.size()].load();
        out += "ruvak_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " +
               std::to_string(cumulative) + "\n";
        std::snprintf(num, sizeof num, "%.6f", static_cast<double>(e.sumMicros.load()) / 1e6);
        out += "ruvak_http_request_duration_seconds_sum{" + label + "} " + num + "\n";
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
