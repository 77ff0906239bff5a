// Analytics events uploaded in batches, and their counts for the operators.
#include <sstream>

#include "server/Admin.h"
#include "server/TestServer.h"
#include "server/store/Store.h"
#include "server/util/Text.h"

namespace rv::server::test {
namespace {

// Uploads go through the HTTP endpoint and are read back through the operators' "events" command,
// so each count covers both storing and listing.
class EventsTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        // The batch with six events exceeds this by one.
        c.maxEventsPerBatch = 5;
        // Refused batches may count towards this limit too, which is why the bad ones below are
        // sent from separate accounts.
        c.limits.eventBatchesPerHour = 3;
    }
    HttpResult Upload(const Account& a, const json& body) {
        return http_->Raw("POST", "/v2/analytics/events", body.dump(),
                          {"Authorization: Bearer " + a.token, "Content-Type: application/json"});
    }
    // The defaults give a valid event, so a test overrides just the field it is about.
    static json Event(const std::string& name, const std::string& time, double value = 1,
                      const std::string& service = "design") {
        return {{"service", service}, {"name", name}, {"value", value}, {"time", time}};
    }
    // Runs the admin command in the test process and returns its output, one line per group: day,
    // name, service and count, separated by tabs. The test clock is passed in so that the window
    // of `days` ends at the test's time and not at the real one.
    std::string Counts(int days = 30) {
        std::ostringstream out, err;
        EXPECT_EQ(RunAdmin(server().store(), {"events", std::to_string(days)}, out, err, clock_->NowMs()), 0)
            << err.str();
        return out.str();
    }
    // The first ten characters of an ISO time are its date, which is the form the listing uses.
    std::string Today() { return IsoUtc(clock_->NowMs()).substr(0, 10); }
    // Nineteen characters reach to the seconds; a fraction, if there is one, is cut off and the
    // zone added again.
    std::string Now() { return IsoUtc(clock_->NowMs()).substr(0, 19) + "Z"; }
};

TEST_P(EventsTest, BatchesAreStoredAndCountedPerEventAndDay) {
    Account a = SignUp("carl");
    // Exactly 24 hours back is always the previous UTC day, whatever the time of day.
    std::string yesterdayTime = IsoUtc(clock_->NowMs() - 24 * 3600 * 1000).substr(0, 19) + "Z";
    std::string yesterday = yesterdayTime.substr(0, 10);
    auto r = Upload(a, {{"events",
                         {Event("View:Settings", Now()), Event("View:Settings", Now(), 1, "custom"),
                          Event("Event_Settings", Now(), 0), Event("View:Settings", yesterdayTime)}}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.R()["Stored"], 4);
    // Raises today's design count to 2 and leaves the other groups at 1. The custom event of the
    // same name stays apart because the service is part of the group, and Event_Settings counts as
    // 1 although its value is 0: events are counted, not their values added up.
    ASSERT_EQ(Upload(a, {{"events", {Event("View:Settings", Now())}}}).status, 200);

    std::string counts = Counts();
    EXPECT_NE(counts.find(yesterday + "\tView:Settings\tdesign\t1\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find(Today() + "\tView:Settings\tdesign\t2\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find(Today() + "\tView:Settings\tcustom\t1\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find(Today() + "\tEvent_Settings\tdesign\t1\n"), std::string::npos) << counts;
    // Yesterday's row comes first, and a window of one day leaves it out.
    EXPECT_LT(counts.find(yesterday), counts.find(Today()));
    EXPECT_EQ(Counts(1).find(yesterday), std::string::npos);
}

TEST_P(EventsTest, AClockFarOffCountsTheEventOnTheDayItArrived) {
    Account a = SignUp("dora");
    // Both times are well formed, so the batch is accepted with 200; only the day they are counted
    // under changes.
    ASSERT_EQ(
        Upload(a,
               {{"events",
                 {Event("Far:Future", "2099-01-01T00:00:00Z"), Event("Far:Past", "2001-01-01T00:00:00Z")}}})
            .status,
        200);
    std::string counts = Counts();
    EXPECT_NE(counts.find(Today() + "\tFar:Future\tdesign\t1"), std::string::npos) << counts;
    EXPECT_NE(counts.find(Today() + "\tFar:Past\tdesign\t1"), std::string::npos) << counts;
}

TEST_P(EventsTest, BadBatchesAreRefusedWholeAndStoreNothing) {
    Account a = SignUp("emil");
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // The rows run from text that cannot be parsed to a single bad event behind a good one. That
    // last batch shows that nothing is kept of a batch in which one event fails.
    std::vector<Case> cases = {
        {"not JSON", "events", 400},
        {"not an object", "[1]", 400},
        {"no list", json{{"events", 3}}.dump(), 400},
        {"too many",
         json{{"events", json::array({Event("A", Now()), Event("A", Now()), Event("A", Now()),
                                      Event("A", Now()), Event("A", Now()), Event("A", Now())})}}
             .dump(),
         400},
        {"unknown service", json{{"events", {Event("A", Now(), 1, "other")}}}.dump(), 400},
        {"empty name", json{{"events", {Event("", Now())}}}.dump(), 400},
        {"long name", json{{"events", {Event(std::string(65, 'x'), Now())}}}.dump(), 400},
        {"control character", json{{"events", {Event("A\nB", Now())}}}.dump(), 400},
        {"value as text",
         json{{"events", {{{"service", "design"}, {"name", "A"}, {"value", "1"}, {"time", Now()}}}}}.dump(),
         400},
        {"bad time", json{{"events", {Event("A", "yesterday")}}}.dump(), 400},
        {"one bad among good", json{{"events", {Event("Good", Now()), Event("Bad", "x")}}}.dump(), 400},
    };
    for (const auto& c : cases) {
        // Each case on its own account: the batch limit is per user.
        Account u = SignUp(std::string("u") + std::to_string(&c - cases.data()));
        // Sent with Raw because Upload takes a JSON value and so could not send a body that is no
        // JSON at all.
        auto r = http_->Raw("POST", "/v2/analytics/events", c.body,
                            {"Authorization: Bearer " + u.token, "Content-Type: application/json"});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_EQ(r.R()["Error"], true) << c.what;
    }
    // The listing must not show the valid event of the mixed batch.
    EXPECT_EQ(Counts().find("Good"), std::string::npos);
    // No Authorization header is sent here, so the missing session decides the answer.
    EXPECT_EQ(http_->Raw("POST", "/v2/analytics/events", json{{"events", json::array()}}.dump(), {}).status,
              401);
}

TEST_P(EventsTest, UploadsAreLimitedPerUserAndHour) {
    Account a = SignUp("fred");
    Account b = SignUp("gina");
    json one = {{"events", {Event("A", Now())}}};
    // Uses up the allowance of three batches; the fourth gets 429. The limit counts batches, as
    // each of these holds one event.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Upload(a, one).status, 200);
    auto limited = Upload(a, one);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.R()["Error"], true);
    EXPECT_EQ(Upload(b, one).status, 200);  // another user is not held back
    // One full hour is enough for the same user to upload again.
    clock_->Advance(60 * 60 * 1000);
    EXPECT_EQ(Upload(a, one).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, EventsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
