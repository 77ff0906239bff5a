// The game's analytics events, uploaded in batches by signed-in users and stored for the operators
// (`ruvak-server admin events`).
//
// A batch is {"events": [{"service": "design" | "custom", "name": TEXT, "value": NUMBER, "time":
// "YYYY-MM-DDTHH:MM:SSZ"}, ...]}. A whole batch is stored or refused: a refused batch names the first bad
// event, so the game can drop what will never be accepted instead of sending it forever.
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxEventName = 64;
// An event time further from the server's clock than this is taken as the time it arrived: a device's
// clock may be wrong, and counts per day should not scatter over years.
constexpr int64_t kFutureSlackMs = 10LL * 60 * 1000;
constexpr int64_t kPastSlackMs = 30LL * 24 * 3600 * 1000;

std::optional<int64_t> ParseIsoSeconds(const std::string& s) {
    std::tm tm{};
    const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    if (!end || *end != '\0') return std::nullopt;
    return static_cast<int64_t>(timegm(&tm)) * 1000;
}

std::string DayOf(int64_t ms) {
    return IsoUtc(ms).substr(0, 10);
}

EventRecord ReadEvent(const json& e, size_t index, int64_t now) {
    auto bad = [index](const std::string& what) {
        return BadRequest("event " + std::to_string(index) + ": " + what);
    };
    if (!e.is_object()) throw bad("not an object");
    EventRecord r;
    auto text = [&](const char* key) -> std::string {
        auto it = e.find(key);
        if (it == e.end() || !it->is_string()) throw bad(std::string(key) + " must be a text");
        return it->get<std::string>();
    };
    r.service = text("service");
    if (r.service != "design" && r.service != "custom") throw bad("service must be design or custom");
    r.name = text("name");
    if (r.name.empty()) throw bad("name is empty");
    CheckText("name", r.name, kMaxEventName, false);
    auto value = e.find("value");
    if (value == e.end() || !value->is_number() || !std::isfinite(value->get<double>()))
        throw bad("value must be a number");
    r.value = value->get<double>();
    auto at = ParseIsoSeconds(text("time"));
    if (!at) throw bad("time must be YYYY-MM-DDTHH:MM:SSZ");
    r.atMs = (*at > now + kFutureSlackMs || *at < now - kPastSlackMs) ? now : *at;
    r.day = DayOf(r.atMs);
    return r;
}

Response PostEvents(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    // A plain 429, not the envelope's refusal: nobody reads this answer, the game only waits longer.
    if (int64_t wait = ctx.eventsByUser.Take(std::to_string(caller.userId)))
        throw ApiError(429, "Too many event uploads; please send them again in " + WaitText(wait));
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) throw BadRequest("The body must be a JSON object");
    auto list = body.find("events");
    if (list == body.end() || !list->is_array()) throw BadRequest("events must be a list");
    if (list->size() > ctx.config.maxEventsPerBatch)
        throw BadRequest("At most " + std::to_string(ctx.config.maxEventsPerBatch) + " events per batch");
    int64_t now = ctx.Now();
    std::vector<EventRecord> events;
    events.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i)
        events.push_back(ReadEvent((*list)[i], i, now));
    ctx.store.AddEvents(caller.userId, events, now);
    return UpperOk({{"Message", "Events stored"}, {"Stored", events.size()}});
}

}  // namespace

void AddEventRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "POST", .pattern = "/v2/analytics/events", .handler = [c](Request& r) {
                    return PostEvents(*c, r);
                }});
}

}  // namespace rv::server
