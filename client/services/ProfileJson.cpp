/*
 * Copies the values of a profile's JSON object into a ProfileInfo, one key at a time. A small
 * reader bound to the object and the log tag does the lookup, the conversion and the logging, so
 * ApplyProfileData reads mostly as a table of key, field and log name. The keys shared by every
 * profile come first, and those of the own profile follow behind an early return. No step depends
 * on the success of another, so one bad value costs only its own field.
 */
#include "services/ProfileJson.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "services/ApiReply.h"

namespace rv {

namespace {

using Api::Json;

struct Reader {
    const Json& data;
    const std::string& tag;

    // A null result has already been logged here, so the callers stay silent about it and log only
    // values that do not read.
    const Json* Get(const char* key, const char* logName) const {
        const Json* v = Api::Find(data, key);
        if (!v) Log::Infof(tag, " ", logName, " not found");
        return v;
    }
    void CannotParse(const char* logName) const { Log::Infof(tag, " ", logName, " cannt parse."); }

    void Text(const char* key, std::string& field, const char* logName) const {
        if (const Json* v = Get(key, logName)) {
            if (auto t = Api::TextOf(*v))
                field = *t;
            else
                CannotParse(logName);
        }
    }
    // F is deduced from the field, so one body serves number fields of different types; the cast
    // converts the parsed integer to that type.
    template <class F>
    void Int(const char* key, F& field, const char* logName) const {
        if (const Json* v = Get(key, logName)) {
            if (auto i = Api::IntOf(*v))
                field = F(*i);
            else
                CannotParse(logName);
        }
    }
    void Decimal(const char* key, float& field, const char* logName) const {
        if (const Json* v = Get(key, logName)) {
            if (auto d = Api::DecimalOf(*v))
                field = float(*d);
            else
                CannotParse(logName);
        }
    }
};

}  // namespace

void ApplyProfileData(ProfileInfo& p, const nlohmann::json& data, bool own, const std::string& tag) {
    Reader r{data, tag};
    r.Text("UserId", p.userId, "UserId");
    // Looked up directly rather than through Text, because an absent id has to overwrite the field
    // and is not logged. A profile object filled a second time would otherwise keep the id of its
    // earlier data.
    if (const Json* v = Api::Find(data, "FbId")) {
        if (auto t = Api::TextOf(*v))
            p.fbId = *t;
        else
            r.CannotParse("FbId");
    } else {
        p.fbId = "0";
    }
    r.Text("Username", p.userName, "Username");
    r.Text("Name", p.name, "Name");
    r.Text("Bio", p.bio, "Bio");
    r.Int("PictureIndex", p.pictureIndex, "PictureIndex");
    // The log name differs from the key here: trouble with "xp" appears in the log as
    // "CurrentXpPoints".
    r.Decimal("xp", p.CurrentXpPoints, "CurrentXpPoints");
    r.Int("next_level_at", p.NextLevelAt, "next_level_at");
    r.Int("next_level_in", p.NextLevelIn, "next_level_in");
    r.Decimal("level_progress", p.CurrentLevelProgress, "level_progress");
    r.Int("current_level", p.currentLevel, "currentLevel");
    r.Int("TotalGame", p.noOfGamesPlayed, "TotalGame");
    r.Int("WinPercent", p.winPercentage, "WinPercent");
    r.Decimal("games_finished_percent", p.finishedGamesPercentage, "games_finished_percent");
    r.Int("won", p.CountOfWins, "won");
    r.Int("lost", p.CountofLosses, "lost");
    if (!own) return;

    if (const Json* c = Api::Find(data, "collectibles")) {
        // Filled aside and then moved in, so the new collection replaces the old one as a whole
        // and cards absent from the reply disappear. An entry whose count does not read is logged
        // and left out.
        std::map<std::string, int> cards;
        if (c->is_object()) {
            for (auto it = c->begin(); it != c->end(); ++it) {
                if (auto n = Api::IntOf(it.value()))
                    cards[it.key()] = *n;
                else
                    Log::Infof(tag, " collectibles ", it.key(), " cannt parse.");
            }
        }
        p.GoldCards = std::move(cards);
    } else {
        Log::Errorf(tag, " collectibles not found");
    }
    if (const Json* s = Api::Find(data, "Statas")) {
        // A readable number other than 1 switches the statistics off.
        if (auto i = Api::IntOf(*s))
            p.stats = *i == 1;
        else
            r.CannotParse("Statas");
    } else {
        Log::Errorf(tag, " Statas not found");
    }
}

}  // namespace rv
