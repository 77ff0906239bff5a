// The value rules of server replies, and reading a profile reply into a ProfileInfo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "services/ApiReply.h"
#include "services/ProfileJson.h"

using namespace rv;
using Api::Json;

// Checks how loosely typed server values become C++ values, then how a whole profile reply lands
// in a ProfileInfo. The ReplyValues tests run tables of JSON snippets through the single-value
// readers, where an empty optional means that the value does not fit, and through the envelope
// functions, where a bad reply ends in ReplyError. The ProfileReply tests hand parsed JSON
// straight to ApplyProfileData, so no server is involved; they differ in the starting state of the
// profile and in whether it is the user's own.
TEST(ReplyValues, NumbersAndTheirTextReadAlike) {
    struct Case {
        // The source text of the JSON value: "5" is a JSON number, while "\"5\"" is a JSON string
        // holding one digit.
        const char* json;
        std::optional<int> asInt;
        std::optional<double> asDecimal;
        // Strings keep their text exactly, blanks and plus sign included, while other values are
        // written out anew: 5.0 gives "5" and true gives "True".
        std::optional<std::string> asText;
    } cases[] = {
        {"5", 5, 5.0, "5"},
        {"\"5\"", 5, 5.0, "5"},
        {"5.0", 5, 5.0, "5"},  // a whole number however it was written
        {"-3", -3, -3.0, "-3"},
        {"\" 7 \"", 7, 7.0, " 7 "},
        {"\"+2\"", 2, 2.0, "+2"},
        {"55.5", std::nullopt, 55.5, "55.5"},
        {"\"55.5\"", std::nullopt, 55.5, "55.5"},
        {"\"12abc\"", std::nullopt, std::nullopt, "12abc"},
        {"\"\"", std::nullopt, std::nullopt, ""},
        {"3000000000", std::nullopt, 3e9, "3000000000"},  // beyond a 32-bit integer
        {"true", std::nullopt, std::nullopt, "True"},
        {"null", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt},
        {"{\"a\":1}", std::nullopt, std::nullopt, std::nullopt},
        {"\"nan\"", std::nullopt, std::nullopt, "nan"},
    };
    // Each row goes through all three readers, so it also fixes where they part: 55.5 is a decimal
    // and a text but has no int.
    for (auto& c : cases) {
        Json v = Json::parse(c.json);
        EXPECT_EQ(Api::IntOf(v), c.asInt) << c.json;
        EXPECT_EQ(Api::DecimalOf(v), c.asDecimal) << c.json;
        EXPECT_EQ(Api::TextOf(v), c.asText) << c.json;
    }
}

TEST(ReplyValues, FlagsAcceptTrueAndFalseInAnyCaseButErrorWantsABoolean) {
    struct Case {
        const char* json;
        // FlagOf takes the words true and false as text too; BoolOf wants a real JSON boolean. The
        // number 1 is neither.
        std::optional<bool> flag;
        std::optional<bool> boolean;
    } cases[] = {
        {"true", true, true},
        {"false", false, false},
        {"\"True\"", true, std::nullopt},
        {"\"TRUE\"", true, std::nullopt},
        {"\"false\"", false, std::nullopt},
        {"\"fAlSe\"", false, std::nullopt},
        {"\"yes\"", std::nullopt, std::nullopt},
        {"1", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        Json v = Json::parse(c.json);
        EXPECT_EQ(Api::FlagOf(v), c.flag) << c.json;
        EXPECT_EQ(Api::BoolOf(v), c.boolean) << c.json;
    }
}

TEST(ReplyValues, EnvelopesAndMissingKeysEndTheOperation) {
    struct Case {
        const char* body;
        std::optional<bool> error;  // none: the operation ends (ReplyError)
    } cases[] = {
        {R"({"Response":{"Error":false,"Status":1}})", false},
        {R"({"Response":{"Error":true,"Message":"no"}})", true},
        {R"({"Response":{"Status":1}})", std::nullopt},       // no "Error"
        {R"({"Response":{"Error":"false"}})", std::nullopt},  // not a JSON boolean
        {R"({"Response":"oops"})", std::nullopt},             // not an object
        {R"({"response":{"error":false}})", std::nullopt},    // the other envelope
        {R"([{"Response":{"Error":false}}])", std::nullopt},  // not an object at all
        {"", std::nullopt},                                   // empty body
        {"<html>502 Bad Gateway</html>", std::nullopt},       // not JSON
    };
    for (auto& c : cases) {
        // Stays empty if parsing, the envelope lookup or the error read throws a ReplyError, which
        // is what the rows with nullopt expect. An exception of another type is not caught here
        // and fails the test.
        std::optional<bool> got;
        try {
            got = Api::ErrorOf(Api::Envelope(Api::ParseObject(c.body)));
        } catch (const Api::ReplyError&) {
        }
        EXPECT_EQ(got, c.error) << c.body;
    }
    // The lower-case envelope has its own pair of functions; the upper-case pair refuses it, as a
    // row above shows.
    Json lower = Json::parse(R"({"response":{"error":true,"result":[]}})");
    EXPECT_TRUE(Api::LowerErrorOf(Api::LowerEnvelope(lower)));

    // The text "1" can be required as an int and the number 17 as a text. A null is present in the
    // JSON but counts as missing, so Has is false and RequireText throws.
    Json env = Json::parse(R"({"Status":"1","UserId":17,"Nothing":null})");
    EXPECT_EQ(Api::RequireInt(env, "Status"), 1);
    EXPECT_EQ(Api::RequireText(env, "UserId"), "17");
    EXPECT_FALSE(Api::Has(env, "Nothing"));
    EXPECT_THROW(Api::RequireInt(env, "RoomId"), Api::ReplyError);
    EXPECT_THROW(Api::RequireText(env, "Nothing"), Api::ReplyError);
}

namespace {
// Collects log lines while it lives. The sink holds a pointer to this object, so the destructor
// puts the earlier sink back before the vector goes.
struct LogCapture {
    std::vector<std::string> lines;
    Log::Sink previous;
    LogCapture() {
        previous = Log::SetSink([this](Log::Level, std::string_view l) { lines.emplace_back(l); });
    }
    ~LogCapture() { Log::SetSink(previous); }
    // Compares whole lines, so the expected text needs the tag and the exact wording, spelling
    // included.
    bool Has(const std::string& s) const { return std::find(lines.begin(), lines.end(), s) != lines.end(); }
};
}  // namespace

TEST(ProfileReply, EveryKeyIsReadByItsRule) {
    ProfileInfo p;
    Json data = Json::parse(R"({
        "UserId": 42, "FbId": null, "Username": "ann", "Name": "Ann", "Bio": "Hi_there",
        "PictureIndex": "2", "xp": "150.5", "next_level_at": 300, "next_level_in": "150",
        "level_progress": 50.25, "current_level": "2", "TotalGame": 12, "WinPercent": "58",
        "games_finished_percent": 91.7, "won": "7", "lost": 5,
        "collectibles": {"AS": "2", "KH": 1, "bad": "x"}, "Statas": "1"})");
    // With true the reply is taken as the user's own, which lets it set GoldCards and stats. The
    // last argument is the tag that starts the logged lines.
    ApplyProfileData(p, data, true, "[FetchProfile]");
    EXPECT_EQ(p.userId, "42");
    EXPECT_EQ(p.fbId, "0");  // null counts as missing
    EXPECT_EQ(p.userName, "ann");
    EXPECT_EQ(p.name, "Ann");
    EXPECT_EQ(p.bio, "Hi_there");  // profile texts are not language entries
    EXPECT_EQ(p.pictureIndex, 2);
    EXPECT_FLOAT_EQ(p.CurrentXpPoints, 150.5f);
    EXPECT_FLOAT_EQ(p.NextLevelAt, 300);
    EXPECT_FLOAT_EQ(p.NextLevelIn, 150);
    EXPECT_FLOAT_EQ(p.CurrentLevelProgress, 50.25f);
    EXPECT_EQ(p.currentLevel, 2);
    EXPECT_EQ(p.noOfGamesPlayed, 12);
    EXPECT_FLOAT_EQ(p.winPercentage, 58);
    EXPECT_FLOAT_EQ(p.finishedGamesPercentage, 91.7f);
    EXPECT_EQ(p.CountOfWins, 7);
    EXPECT_EQ(p.CountofLosses, 5);
    ASSERT_TRUE(p.GoldCards);
    // The entry "bad" has no integer value and is dropped without harming its neighbours; the text
    // "2" counts as 2.
    EXPECT_EQ(*p.GoldCards, (std::map<std::string, int>{{"AS", 2}, {"KH", 1}}));
    EXPECT_TRUE(p.stats);
}

TEST(ProfileReply, MissingOrUnreadableKeysKeepTheFieldAndSayWhich) {
    ProfileInfo p;
    p.bio = "old bio";
    p.winPercentage = 40;
    p.fbId = "999";
    p.GoldCards = std::map<std::string, int>{{"AS", 1}};
    LogCapture log;
    ApplyProfileData(p, Json::parse(R"({"UserId":"3","WinPercent":55.5,"collectibles":[],"Statas":0})"), true,
                     "[FetchOpponent]");
    EXPECT_EQ(p.bio, "old bio");
    EXPECT_TRUE(log.Has("[FetchOpponent] Bio not found"));
    // WinPercent is read as a whole number although the field is a float: "58" is accepted in the
    // test above, while 55.5 is refused and leaves 40 in place.
    EXPECT_FLOAT_EQ(p.winPercentage, 40);
    EXPECT_TRUE(log.Has("[FetchOpponent] WinPercent cannt parse."));
    EXPECT_EQ(p.fbId, "0");  // a reply without "FbId" means no social account
    EXPECT_FALSE(log.Has("[FetchOpponent] FbId not found"));
    ASSERT_TRUE(p.GoldCards);
    EXPECT_TRUE(p.GoldCards->empty());  // not an object: an empty collection
    EXPECT_FALSE(p.stats);

    // Another user's reply leaves the own-profile fields alone.
    ProfileInfo other;
    // Starts as true while the reply says 0, so a value that is still true shows that the key was
    // not applied.
    other.stats = true;
    ApplyProfileData(other, Json::parse(R"({"collectibles":{"AS":3},"Statas":0})"), false, "[FetchOpponent]");
    // Unset differs from empty: here the collection was not touched, whereas an unreadable one in
    // the own profile becomes an empty map.
    EXPECT_FALSE(other.GoldCards);
    EXPECT_TRUE(other.stats);
}
