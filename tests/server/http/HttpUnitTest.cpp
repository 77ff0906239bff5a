// Routing, form parsing and derived values, without a network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/api/Levels.h"
#include "server/api/Routes.h"
#include "server/http/Forms.h"
#include "server/http/Reply.h"
#include "server/http/Router.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// Feeds tables of inputs to the server's plain functions and compares results, so a new case is
// usually one more row. TableRouter builds the routes for the router test, including patterns that
// differ only in method, parameter name or trailing slash. The reply test compares two ways of
// building the same answer, and the other tests cover form decoding, UTF-8 checks and level
// arithmetic. Loops name the failing row through SCOPED_TRACE or a streamed value. ASSERT guards
// results that later lines dereference, so such a failure ends the whole test and skips the
// remaining rows.
Router TableRouter() {
    Router r;
    for (auto [m, p] :
         std::initializer_list<std::pair<const char*, const char*>>{{"GET", "/v2/users/{id}"},
                                                                    {"DELETE", "/v2/users/{id}"},
                                                                    {"GET", "/v2/users/{id}/"},
                                                                    {"POST", "/v2/users/start_game"},
                                                                    {"POST", "/v2/users/end_game"},
                                                                    {"GET", "/v2/users"},
                                                                    {"POST", "/v2/rooms/{user}"},
                                                                    {"GET", "/v2/rooms/{room}"},
                                                                    {"GET", "/v2/users/{id}/status"}}) {
        // The handler is a stub because the test only asks Match which route fits and never runs
        // one.
        r.Add({.method = m, .pattern = p, .handler = [](Request&) { return Response{}; }});
    }
    return r;
}

// Match reports two things: the route, and whether the path exists under some method. POST
// /v2/users/12 has no route, yet its path is known through GET and DELETE. GET
// /v2/users/start_game falls to {id} with "start_game" as the parameter, because the literal
// pattern is registered for POST only.
TEST(RouterTest, PicksTheRouteTheClientMeans) {
    Router r = TableRouter();
    struct Case {
        const char* method;
        const char* path;
        const char* pattern;  // nullptr: no route
        // A null here means the parameters are not checked, not that there must be none.
        const char* param;
        bool pathKnown;
    };
    const Case cases[] = {
        {"GET", "/v2/users/12", "/v2/users/{id}", "12", true},
        {"GET", "/v2/users/12/", "/v2/users/{id}/", "12", true},  // the trailing slash is another endpoint
        {"DELETE", "/v2/users/12", "/v2/users/{id}", "12", true},
        {"POST", "/v2/users/start_game", "/v2/users/start_game", nullptr, true},
        {"POST", "/v2/users/end_game", "/v2/users/end_game", nullptr, true},
        {"GET", "/v2/users/start_game", "/v2/users/{id}", "start_game", true},
        {"POST", "/v2/users/12", nullptr, nullptr, true},  // known path, other method: 405
        {"GET", "/v2/users", "/v2/users", nullptr, true},
        {"POST", "/v2/rooms/7", "/v2/rooms/{user}", "7", true},
        {"GET", "/v2/rooms/7", "/v2/rooms/{room}", "7", true},
        {"GET", "/v2/users/12/status", "/v2/users/{id}/status", "12", true},
        {"GET", "/v2/users//", nullptr, nullptr, false},  // an empty id is no id
        {"GET", "/nothing", nullptr, nullptr, false},
        {"GET", "", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto m = r.Match(c.method, c.path);
        if (!c.pattern) {
            EXPECT_EQ(m.route, nullptr);
        } else {
            ASSERT_NE(m.route, nullptr);
            EXPECT_EQ(m.route->pattern, c.pattern);
            EXPECT_EQ(m.route->method, c.method);
            if (c.param) {
                ASSERT_EQ(m.params.size(), 1u);
                EXPECT_EQ(m.params[0], c.param);
            }
        }
        // Checked for rows with and without a route, since this flag is what separates a wrong
        // method from an unknown path.
        EXPECT_EQ(m.pathKnown, c.pathKnown);
    }
}

// The heartbeat's reply is written by hand for speed; it must stay the bytes of the generic envelope.
TEST(ReplyTest, TheHeartbeatsHandWrittenReplyIsTheEnvelopesBytes) {
    using Counts = std::array<int64_t, kAchievementCount>;
    // The rows cover zeros, one and two digits, a negative number and both ends of int64_t.
    // INT64_MIN matters to a hand-written formatter because negating it overflows.
    const Counts cases[] = {Counts{}, Counts{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                            Counts{-1, 0, 1, INT64_MAX, INT64_MIN, 42, 0, 0, 0, 0, 1000000007}};
    for (const Counts& counts : cases) {
        for (bool terminated : {false, true}) {
            Response generic =
                UpperOk({{"IsAvailable", "True"},
                         {"AutoTerminateTable", terminated},
                         {"UserAchievementData", std::vector<int64_t>(counts.begin(), counts.end())}});
            Response fast = AliveReply(terminated, counts);
            // This compares text, not parsed JSON, so key order, spacing and number format must
            // agree too.
            EXPECT_EQ(fast.body, generic.body);
            EXPECT_EQ(fast.status, generic.status);
            EXPECT_EQ(fast.contentType, generic.contentType);
        }
    }
}

// Each row parses a whole body and then looks up one key. A broken escape anywhere refuses the
// entire body, not just its field. In the Bio row %26 must become "&" only after the body is split
// at "&", or the value would be cut short there.
TEST(FormsTest, UrlEncodedValuesDecodeToWhatWasTyped) {
    struct Case {
        const char* body;
        const char* key;
        const char* value;  // nullptr: the body is refused
    };
    const Case cases[] = {
        {"a=1&b=2", "b", "2"},
        {"Bio=%26%23%2B+x", "Bio", "&#+ x"},  // "&", "#", "+" and a space
        {"Name=%C3%A5sa", "Name", "\xC3\xA5sa"},
        {"empty=&x=1", "empty", ""},
        {"flag", "flag", ""},
        {"a=1&a=2", "a", "1"},  // the first of repeated names wins
        {"bad=%2", "bad", nullptr},
        {"bad=%zz", "bad", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto f = ParseUrlEncoded(c.body);
        if (!c.value) {
            EXPECT_FALSE(f.has_value());
            continue;
        }
        ASSERT_TRUE(f.has_value());
        // Get gives a pointer so that an absent name differs from an empty value: "flag" and
        // "empty=" must both be found and hold an empty string.
        ASSERT_NE(f->Get(c.key), nullptr);
        EXPECT_EQ(*f->Get(c.key), c.value);
    }
}

// Plain parts are read through Get and parts with a filename through the files map, each under its
// name parameter. The CRLF before a delimiter belongs to the delimiter, so the picture ends at
// \xD9. The "\r\n--X\r\n" inside it shares only a prefix with "--XyZ" and must not end the part.
TEST(FormsTest, MultipartFieldsAndFiles) {
    std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"UserId\"\r\n\r\n12\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"Picture\"; filename=\"p.jpg\"\r\nContent-Type: "
        "image/jpeg\r\n"
        "\r\n\xFF\xD8\r\n--X\r\n\xFF\xD9\r\n--XyZ--\r\n";
    std::string err;
    auto f = ParseBody("multipart/form-data; boundary=XyZ", body, err);
    ASSERT_TRUE(f.has_value()) << err;
    EXPECT_EQ(*f->Get("UserId"), "12");
    ASSERT_EQ(f->files.count("Picture"), 1u);
    EXPECT_EQ(f->files.at("Picture").data,
              "\xFF\xD8\r\n--X\r\n\xFF\xD9");  // a near-boundary inside data stays
    EXPECT_EQ(f->files.at("Picture").filename, "p.jpg");
}

TEST(FormsTest, MalformedBodiesAreRefused) {
    // After the rows about boundaries come a part without a Content-Disposition, one that is not
    // form-data, a header line without a colon, a bad percent escape and a content type that is
    // not a form.
    const std::pair<const char*, std::string> cases[] = {
        {"multipart/form-data", "--a\r\n\r\n"},  // no boundary parameter
        {"multipart/form-data; boundary=a", "no delimiter here"},
        {"multipart/form-data; boundary=a",
         "--a\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nunterminated"},
        {"multipart/form-data; boundary=a", "--a\r\nContent-Type: text/plain\r\n\r\nx\r\n--a--"},
        {"multipart/form-data; boundary=a",
         "--a\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\nx\r\n--a--"},
        {"multipart/form-data; boundary=a", "--a\r\nbroken header\r\n\r\nx\r\n--a--"},
        {"application/x-www-form-urlencoded", "a=%G1"},
        {"application/json", "{\"a\":1}"},
    };
    for (const auto& [type, body] : cases) {
        SCOPED_TRACE(std::string(type) + " | " + body);
        // Declared anew for each row, so a message left by an earlier row cannot satisfy the check
        // below.
        std::string err;
        EXPECT_FALSE(ParseBody(type, body, err).has_value());
        EXPECT_FALSE(err.empty());
    }
    std::string err;
    // The length is given explicitly because a string built from "\0" alone would stop at the zero
    // byte and be empty.
    auto zero = ParseBody("", std::string("\0", 1), err);  // bodiless POSTs send one zero byte
    ASSERT_TRUE(zero.has_value());
    EXPECT_TRUE(zero->fields.empty());
}

// The second row joins sequences of two, three and four bytes. The refused ones would decode to
// numbers UTF-8 forbids in that form: C0 AF to 2F in two bytes, ED A0 80 to U+D800 and F4 90 80 80
// to U+110000, one past the limit.
TEST(TextTest, Utf8Validation) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\xC3\xA5\xE2\x82\xAC\xF0\x9F\x82\xA1", true},
        {"\xC3", false},              // truncated
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& [s, ok] : cases)
        EXPECT_EQ(IsValidUtf8(s), ok) << ToHex(s);
}

// Level 1 takes 100 points, level 2 takes 200 and level 3 takes 300, so the totals to reach are
// 100, 300 and 600. Reaching a total exactly starts the next level at zero progress. With 299
// points, 199 of level 2's 200 are done, which gives 99.5 percent and 1 point left.
TEST(LevelsTest, LevelCurveAndPercentages) {
    struct Case {
        double xp;
        int64_t level, at, in;
        double progress;
    };
    const Case cases[] = {
        {0, 1, 100, 100, 0},    {50, 1, 100, 50, 50},  {100, 2, 300, 200, 0},
        {299, 2, 300, 1, 99.5}, {300, 3, 600, 300, 0},
    };
    for (const auto& c : cases) {
        auto l = LevelFor(c.xp);
        EXPECT_EQ(l.level, c.level) << c.xp;
        EXPECT_EQ(l.nextLevelAt, c.at) << c.xp;
        EXPECT_EQ(l.nextLevelIn, c.in) << c.xp;
        EXPECT_DOUBLE_EQ(l.progress, c.progress) << c.xp;
    }
    // With nothing to count the two percentages differ: WinPercent gives 0 and FinishedPercent
    // gives 100. Two of three is 66.67, which rounds to 67, where cutting off the fraction would
    // give 66.
    EXPECT_EQ(WinPercent(0, 0), 0);
    EXPECT_EQ(WinPercent(2, 3), 67);  // whole numbers only: the client cannot read 66.7
    EXPECT_DOUBLE_EQ(FinishedPercent(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(FinishedPercent(3, 4), 75.0);
}

}  // namespace
}  // namespace rv::server
