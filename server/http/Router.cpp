#include "server/http/Router.h"

#include <stdexcept>

namespace rv::server {
namespace {

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> out;
    size_t pos = 1;  // paths start with '/'
    if (path.empty() || path[0] != '/') return out;
    for (;;) {
        size_t slash = path.find('/', pos);
        out.push_back(path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return out;
}

bool IsParam(const std::string& seg) {
    return seg.size() >= 2 && seg.front() == '{' && seg.back() == '}';
}

// Higher for more literal segments earlier in the path.
int Score(const Route& r) {
    int s = 0;
    for (const auto& seg : r.segments)
        s = s * 2 + (IsParam(seg) ? 0 : 1);
    return s;
}

}  // namespace

Route& Router::Add(Route r) {
    r.segments = Split(r.pattern);
    if (r.segments.empty()) throw std::invalid_argument("route pattern must start with '/': " + r.pattern);
    r.index = routes_.size();
    routes_.push_back(std::move(r));
    return routes_.back();
}

RouteMatch Router::Match(const std::string& method, const std::string& path) const {
    RouteMatch best;
    int bestScore = -1;
    auto segs = Split(path);
    if (segs.empty()) return best;
    for (const auto& r : routes_) {
        if (r.segments.size() != segs.size()) continue;
        std::vector<std::string> params;
        bool ok = true;
        for (size_t i = 0; i < segs.size() && ok; ++i) {
            if (IsParam(r.segments[i])) {
                if (segs[i].empty())
                    ok = false;
                else
                    params.push_back(segs[i]);
            } else if (r.segments[i] != segs[i]) {
                ok = false;
            }
        }
        if (!ok) continue;
        int score = Score(r);
        if (r.method != method) {
            // Another method on a pattern at least as specific as any match so far.
            if (score >= bestScore) best.pathKnown = true;
            continue;
        }
        if (score > bestScore) {
            bestScore = score;
            best.route = &r;
            best.params = std::move(params);
        }
    }
    if (best.route) best.pathKnown = true;
    return best;
}

}  // namespace rv::server
