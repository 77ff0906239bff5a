// Profiles (own and other users'), profile updates with the uploaded picture, the pictures themselves,
// the presence heartbeat and the statistics setting.
#include <charconv>
#include <nlohmann/json.hpp>

#include "server/api/Levels.h"
#include "server/api/Routes.h"
#include "server/auth/Crypto.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxBio = 500;

// A JPEG: starts with SOI, holds a frame header with a real size before the scan, and ends with EOI.
bool LooksLikeJpeg(const std::string& d) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
    if (d.size() < 128 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(2) != 0xFF) return false;
    bool eoi = false;
    for (size_t i = d.size(); i >= 2 && i + 64 >= d.size(); --i) {
        if (byte(i - 2) == 0xFF && byte(i - 1) == 0xD9) {
            eoi = true;
            break;
        }
    }
    if (!eoi) return false;
    size_t pos = 2;
    while (pos + 4 <= d.size()) {
        if (byte(pos) != 0xFF) return false;
        unsigned char marker = byte(pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2;
            continue;
        }
        size_t len = (static_cast<size_t>(byte(pos + 2)) << 8) | byte(pos + 3);
        if (len < 2 || pos + 2 + len > d.size()) return false;
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (len < 8) return false;
            size_t h = (static_cast<size_t>(byte(pos + 5)) << 8) | byte(pos + 6);
            size_t w = (static_cast<size_t>(byte(pos + 7)) << 8) | byte(pos + 8);
            return h > 0 && w > 0;
        }
        if (marker == 0xDA) return false;  // scan before any frame header
        pos += 2 + len;
    }
    return false;
}

json ProfileJson(ApiContext& ctx, const ProfileRecord& p, bool own) {
    const UserRecord& u = p.user;
    LevelInfo lv = LevelFor(p.stats.xp);
    json d = {{"UserId", std::to_string(u.id)},
              {"FbId", u.fbId.empty() ? "0" : u.fbId},
              {"Username", u.username},
              {"Name", u.name},
              {"Bio", u.bio},
              {"PictureIndex", u.pictureIndex},
              {"Picture", p.pictureVersion ? json(ctx.PictureUrl(u.id, *p.pictureVersion)) : json(nullptr)},
              {"xp", p.stats.xp},
              {"next_level_at", lv.nextLevelAt},
              {"next_level_in", lv.nextLevelIn},
              {"level_progress", lv.progress},
              {"current_level", lv.level}};
    // A user who switched statistics off shows them to nobody else.
    if (own || u.statsVisible) {
        d["TotalGame"] = p.stats.gamesFinished;
        d["WinPercent"] = WinPercent(p.stats.won, p.stats.gamesFinished);
        d["games_finished_percent"] = FinishedPercent(p.stats.gamesFinished, p.stats.gamesStarted);
        d["won"] = p.stats.won;
        d["lost"] = p.stats.lost;
    }
    if (own) {
        json cards = json::object();
        for (const auto& [card, count] : ctx.store.Collectibles(u.id))
            cards[card] = std::to_string(count);
        d["collectibles"] = cards;
        d["Statas"] = u.statsVisible ? 1 : 0;
        d["show_rewards"] = u.rewardUntil && *u.rewardUntil > ctx.Now();
    }
    return d;
}

Response OwnProfile(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    ctx.RequireSelf(caller, req.params.at(0));
    auto p = ctx.store.Profile(caller.userId);
    if (!p) throw NotFound("No such user");
    return UpperOk({{"Message", "Profile"}, {"UserData", ProfileJson(ctx, *p, true)}});
}

Response OtherProfile(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    int64_t id = RequireUserId(req.params.at(0));
    auto p = ctx.store.Profile(id);
    if (!p) throw NotFound("No such user");
    return UpperOk({{"Message", "Profile"}, {"UserData", ProfileJson(ctx, *p, id == caller.userId)}});
}

Response UpdateProfile(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
    // Everything is checked before anything is written, so a refused update changes nothing.
    int64_t index = RequireInt(f, "PictureIndex");
    if (index < 0 || index > 4) throw BadRequest("PictureIndex must be 0 to 4");
    auto name = OptionalText(f, "Name", kMaxName);
    auto bio = OptionalText(f, "Bio", kMaxBio, true);
    const FormFile* picture = nullptr;
    if (auto it = f.files.find("Picture"); it != f.files.end()) {
        if (it->second.data.size() > ctx.config.maxPictureBytes) throw ApiError(413, "Picture is too large");
        if (!LooksLikeJpeg(it->second.data)) throw BadRequest("Picture is not a JPEG image");
        picture = &it->second;
    } else if (f.Has("Picture")) {
        throw BadRequest("Picture must be sent as a file part");
    }
    auto current = ctx.store.UserById(caller.userId);
    if (!current) throw NotFound("No such user");
    std::string newName = name && !Trim(*name).empty() ? *name : current->username;
    // The device sends the word "Bio" when the user has no bio; storing it would show that word as the bio.
    std::string newBio = !bio ? current->bio : *bio == "Bio" ? std::string() : *bio;
    ctx.store.UpdateProfile(caller.userId, newName, newBio, static_cast<int>(index));
    json reply = {{"Message", "Profile updated"}};
    if (picture) {
        std::string version = ContentTag(picture->data);
        ctx.store.SetPicture(caller.userId, version, picture->data, ctx.Now());
        reply["Picture"] = ctx.PictureUrl(caller.userId, version);
    } else {
        auto p = ctx.store.Profile(caller.userId);
        reply["Picture"] =
            p && p->pictureVersion ? json(ctx.PictureUrl(caller.userId, *p->pictureVersion)) : json(nullptr);
    }
    return UpperOk(reply);
}

Response Picture(ApiContext& ctx, const Request& req) {
    auto id = ParseInt(req.params.at(0));
    const std::string& file = req.params.at(1);
    if (!id || file.size() < 5 || file.substr(file.size() - 4) != ".jpg") throw NotFound("No such picture");
    auto bytes = ctx.store.Picture(*id, file.substr(0, file.size() - 4));
    if (!bytes) throw NotFound("No such picture");
    Response r;
    r.contentType = "image/jpeg";
    r.body = std::move(*bytes);
    // The address changes with the picture, so a copy never goes stale.
    r.headers = {{"Cache-Control", "public, max-age=31536000, immutable"},
                 {"X-Content-Type-Options", "nosniff"}};
    return r;
}

// Why a session ended, by the mark the store left on it.
std::string SessionEndText(const std::string& revoked) {
    if (revoked == "takeover") return "Signed in on another device";
    if (revoked == "reset") return "The password was changed, please sign in again";
    if (revoked == "disabled") return "This account is disabled";
    if (revoked == "replaced") return "Another account signed in on this device";
    if (revoked == "signout") return "You signed out";
    return "Your session has ended, please sign in again";
}

// The heartbeat. Every refusal is an HTTP error status: the client answers "Error": true with an immediate
// new heartbeat, but simply waits for the next one after a failed request. An ended session is no refusal:
// it answers "AlreadySignin".
// With `cacheOnly`, answers only when the session and the counts are cached, and returns none otherwise,
// so the caller can run the full version where waiting on the database does not hold up other connections.
std::optional<Response> LastSeen(ApiContext& ctx, const Request& req, bool cacheOnly) {
    std::string_view token = BearerTokenOf(req);
    if (token.empty()) throw Unauthorized("Sign in first");
    Form f = FormOf(req);
    std::string userId = RequireText(f, "UserId", 20);
    std::string deviceId = RequireText(f, "DeviceId", 200);
    std::string roomId = OptionalText(f, "RoomId", 64).value_or("");
    if (cacheOnly && !roomId.empty() && ctx.tableTerminated) return std::nullopt;
    auto s = cacheOnly ? ctx.CachedToken(token) : ctx.LookupToken(token);
    if (cacheOnly && !s) return std::nullopt;
    // However the session ended (a sign-in elsewhere, a new password, a disabled or deleted account), the
    // device is answered as after a sign-in elsewhere: that is the answer that signs it out and shows why.
    auto ended = [](const std::string& why) {
        return UpperOk({{"IsAvailable", "AlreadySignin"}, {"Message", why}});
    };
    if (!s || s->kind != "session") return ended("Your session has ended, please sign in again");
    auto id = ParseInt(userId);
    if (!id || *id != s->userId) throw Forbidden("You can only do this for your own account");
    if (s->revoked) return ended(SessionEndText(*s->revoked));
    if (s->disabled) return ended("This account is disabled");
    if (!s->boundDevice || *s->boundDevice != deviceId) return ended(SessionEndText("takeover"));
    int64_t now = ctx.Now();
    std::array<int64_t, kAchievementCount> counts;
    if (cacheOnly) {
        auto cached = ctx.counts.Get(s->userId, now);
        if (!cached) return std::nullopt;
        counts = *cached;
    } else {
        counts = ctx.AchievementCounts(s->userId);
    }
    ctx.presence.Beat(s->userId, now, deviceId, roomId);
    bool terminated = !roomId.empty() && ctx.tableTerminated && ctx.tableTerminated(s->userId, roomId);
    return AliveReply(terminated, counts);
}

Response UpdateSetting(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
    std::string v = RequireText(f, "StatasStatus", 8);
    if (v != "0" && v != "1") throw BadRequest("StatasStatus must be 0 or 1");
    ctx.store.SetStatsVisible(caller.userId, v == "1");
    return UpperOk({{"Message", "Setting saved"}, {"Statas", v == "1" ? 1 : 0}});
}

}  // namespace

Response AliveReply(bool tableTerminated, const std::array<int64_t, kAchievementCount>& counts) {
    Response r;
    std::string& b = r.body;
    b.reserve(128);
    b += "{\"Response\":{\"AutoTerminateTable\":";
    b += tableTerminated ? "true" : "false";
    b += ",\"Error\":false,\"IsAvailable\":\"True\",\"UserAchievementData\":[";
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i) b += ',';
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, counts[i]).ptr;
        b.append(digits, end);
    }
    b += "]}}";
    return r;
}

void AddProfileRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "GET", .pattern = "/v2/users/{id}", .handler = [c](Request& r) {
                    return OwnProfile(*c, r);
                }});
    router.Add({.method = "GET", .pattern = "/v2/users/{id}/", .handler = [c](Request& r) {
                    return OtherProfile(*c, r);
                }});
    router.Add({.method = "POST",
                .pattern = "/ApisList/updateProfile",
                .handler = [c](Request& r) { return UpdateProfile(*c, r); },
                .maxBody = ctx.config.maxPictureBytes + 64 * 1024});
    router.Add({.method = "GET",
                .pattern = "/pictures/{user}/{file}",
                .envelope = Envelope::Plain,
                .handler = [c](Request& r) { return Picture(*c, r); }});
    // Most heartbeats are answered from the caches on the network thread; a miss goes the database's way.
    router.Add({.method = "POST",
                .pattern = "/ApisList/lastSeen",
                .handler = [c](Request& r) { return *LastSeen(*c, r, false); },
                .fast = [c](Request& r) { return LastSeen(*c, r, true); }});
    router.Add({.method = "POST", .pattern = "/ApisList/updateSetting", .handler = [c](Request& r) {
                    return UpdateSetting(*c, r);
                }});
}

}  // namespace rv::server
