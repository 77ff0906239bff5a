/*
 * Finds the route for a method and path. Add splits each pattern into segments once, and Match
 * splits the path the same way, compares it with every route of equal length and keeps the highest
 * score.
 */
#include "server/http/Router.h"

#include <array>
#include <stdexcept>

namespace rv::server {
namespace {

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> out;
    // A trailing slash gives an empty last segment: "/a/" becomes "a" and "", while "/a" is just
    // "a".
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
    // Reads the segments as binary digits, literal 1 and placeholder 0: "/v2/users/start_game"
    // scores 7 and "/v2/users/{id}" scores 6. Only scores of equally long patterns are compared.
    int s = 0;
    for (const auto& seg : r.segments)
        s = s * 2 + (IsParam(seg) ? 0 : 1);
    return s;
}

}  // namespace

Route& Router::Add(Route r) {
    r.segments = Split(r.pattern);
    if (r.segments.empty()) throw std::invalid_argument("route pattern must start with '/': " + r.pattern);
    if (r.segments.size() > kMaxSegments) throw std::invalid_argument("route pattern too long: " + r.pattern);
    r.index = routes_.size();
    routes_.push_back(std::move(r));
    // The reference lasts until the next Add, which may move the vector's elements; the same goes
    // for RouteMatch::route.
    return routes_.back();
}

RouteMatch Router::Match(std::string_view method, std::string_view path) const {
    RouteMatch best;
    if (path.empty() || path[0] != '/') return best;
    // The path's segments as views: longer paths than any route's cannot match.
    std::array<std::string_view, kMaxSegments> segs;
    size_t count = 0;
    for (size_t pos = 1;;) {
        if (count == segs.size()) return best;
        size_t slash = path.find('/', pos);
        segs[count++] =
            path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    int bestScore = -1;
    for (const auto& r : routes_) {
        if (r.segments.size() != count) continue;
        bool ok = true;
        // A placeholder needs a non-empty segment, so "/v2/users/" does not match
        // "/v2/users/{id}".
        for (size_t i = 0; i < count && ok; ++i)
            ok = IsParam(r.segments[i]) ? !segs[i].empty() : r.segments[i] == segs[i];
        if (!ok) continue;
        int score = Score(r);
        if (r.method != method) {
            // Another method on a pattern at least as specific as any match so far.
            if (score >= bestScore) best.pathKnown = true;
            continue;
        }
        // Strictly greater, so of equal scores the route added first wins.
        if (score > bestScore) {
            bestScore = score;
            best.route = &r;
        }
    }
    if (best.route) {
        best.pathKnown = true;
        for (size_t i = 0; i < count; ++i)
            if (IsParam(best.route->segments[i])) best.params.emplace_back(segs[i]);
    }
    return best;
}

}  // namespace rv::server
