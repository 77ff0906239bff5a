// The analytics events file and its upload against a scripted server: batches from where the last accepted
// one ended, a line still being written left for later, a failed upload kept and tried again, a refused
// batch dropped, nothing sent while signed out, and the switch that stops writing and deletes what waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "ads_analytics/AnalyticsServices.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/EventUploader.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "client/services/ServicesTestSupport.h"
#include "platform/Prefs.h"
#include "services/Api.h"

namespace rv {
namespace {

using test::RecordedRequest;
using test::ScriptedReply;

// Drives the event uploader one attempt at a time and checks the requests a scripted server
// recorded. The managers append events to the log file, Send runs the upload coroutine to its end,
// and Batches picks out what arrived. The file and the stored offset carry over from one Send to
// the next within a test, so the order of steps matters. The mutex guards `reply`, which the
// server handler reads and the test body replaces.
struct Uploads : ServicesFixture {
    EventUploader* uploader = nullptr;
    std::mutex mutex;
    ScriptedReply reply{200, R"({"Response": {"Error": false}})"};

    void SetUp() override {
        ServicesFixture::SetUp();
        server.SetHandler([this](const RecordedRequest&) {
            std::lock_guard l(mutex);
            return reply;
        });
        // The log is moved into the fixture's preferences directory and any old file there removed
        // before the components exist, so events of an earlier run cannot enter a batch.
        AnalyticsServices::SetPath(app.prefs().dir() + "/events.log");
        std::filesystem::remove(AnalyticsServices::Path());
        GameObject* o = GameObject::Create("Analytics");
        o->AddComponent<GameAnalyticManager>();
        o->AddComponent<EventReportManager>();
        uploader = o->AddComponent<EventUploader>();
        Global::MyProfile->userId = "17";
        // The first test expects these same 64 characters in the Authorization header.
        ApiSession::SetToken(std::string(64, 'a'));
        Global::SetIsLoggedIn(true);
        app.RunFrame();
    }
    void TearDown() override {
        // The path points into the preferences directory of the base fixture, so it is reset
        // before that fixture is torn down.
        AnalyticsServices::SetPath({});
        ServicesFixture::TearDown();
    }
    // The reply stays in force for every later request until the next call.
    void Answer(ScriptedReply r) {
        std::lock_guard l(mutex);
        reply = std::move(r);
    }
    std::vector<RecordedRequest> Batches() { return Sent("/v2/analytics/events"); }
    std::vector<RecordedRequest> Sent(const std::string& path) {
        std::vector<RecordedRequest> out;
        for (auto& r : server.Requests())
            if (r.Path() == path) out.push_back(r);
        return out;
    }
    // Gives each event as "service:name=value", in the order of the batch, so comparisons also
    // check the order. The value is cut to an integer: 1.0 reads as "1", and 0.5 would read as
    // "0".
    std::vector<std::string> NamesIn(const RecordedRequest& r) {
        std::vector<std::string> out;
        const auto batch = nlohmann::json::parse(r.body);
        for (auto& e : batch["events"])
            out.push_back(e["service"].get<std::string>() + ":" + e["name"].get<std::string>() + "=" +
                          std::to_string(int(e["value"].get<float>())));
        return out;
    }
    // One upload attempt, run to its end.
    void Send() {
        TaskHandle h = uploader->StartCoroutine(uploader->SendBatch());
        // A failed ASSERT leaves only this helper; the test is marked failed but its body runs on.
        ASSERT_TRUE(app.RunUntil([&] { return !h.Running(); }, 10));
    }
};

TEST_F(Uploads, EventsGoInBatchesFromWhereTheLastAcceptedOneEnded) {
    // One call here yields two events, custom and design, while EventReportManager yields a single
    // design event with "Event_" before the name. That makes three events in the first batch.
    GameAnalyticManager::Send("View:Stats");
    EventReportManager::Send("Stats");
    Send();
    ASSERT_EQ(Batches().size(), 1u);
    auto first = Batches()[0];
    EXPECT_EQ(first.Header("authorization"), "Bearer " + std::string(64, 'a'));
    EXPECT_EQ(first.Header("content-type"), "application/json");
    EXPECT_EQ(NamesIn(first), (std::vector<std::string>{"custom:View:Stats=1", "design:View:Stats=1",
                                                        "design:Event_Stats=0"}));
    auto e = nlohmann::json::parse(first.body)["events"][0];
    EXPECT_EQ(e["time"].get<std::string>().size(), 20u);  // YYYY-MM-DDTHH:MM:SSZ

    Send();  // nothing new: nothing sent
    EXPECT_EQ(Batches().size(), 1u);
    GameAnalyticManager::Send("Settings:Sounds", 0);
    Send();
    ASSERT_EQ(Batches().size(), 2u);
    EXPECT_EQ(NamesIn(Batches()[1]),
              (std::vector<std::string>{"custom:Settings:Sounds=0", "design:Settings:Sounds=0"}));
    // The attempt that found nothing new is not counted.
    EXPECT_EQ(uploader->batchesSent(), 2);
}

TEST_F(Uploads, AFailedUploadIsKeptARefusedOneDroppedAndAHalfWrittenLineWaits) {
    EventReportManager::Send("One");
    // A 503 must leave the offset where it was, so that the next attempt sends the same bytes.
    Answer({503, "{}"});
    Send();
    Answer({200, R"({"Response": {"Error": false}})"});
    Send();
    ASSERT_EQ(Batches().size(), 2u);
    EXPECT_EQ(Batches()[0].body, Batches()[1].body);  // the same events again, none lost

    // A batch the server refuses as malformed would be refused forever: it goes.
    {
        std::ofstream out(AnalyticsServices::Path(), std::ios::app);
        // Written straight to the file, past the managers. The line is complete and valid JSON, so
        // it is sent and the refusal comes from the server.
        out << R"({"time": "2024-05-01T12:00:00Z", "service": "design", "name": "", "value": 0})" << '\n';
    }
    Answer({400, R"({"Response": {"Error": true, "Message": "event 0: name is empty"}})"});
    Send();
    Answer({200, R"({"Response": {"Error": false}})"});
    EventReportManager::Send("Two");
    {
        std::ofstream out(AnalyticsServices::Path(), std::ios::app);
        out << R"({"time": "2024-05-01T12:00:00Z", "service": "design", "name": "Half)";  // no line break yet
    }
    Send();
    // The four requests are "One" answered with 503, "One" again, the nameless event answered with
    // 400, and "Two". The last batch shows both that the refused line was passed over and that the
    // unfinished one was held back.
    ASSERT_EQ(Batches().size(), 4u);
    EXPECT_EQ(NamesIn(Batches()[3]), std::vector<std::string>{"design:Event_Two=0"});
}

TEST_F(Uploads, NothingIsSentWhileSignedOutAndTheOffsetOutlivesTheGame) {
    Global::SetIsLoggedIn(false);
    // Being signed out stops the sending but not the writing: this event waits in the file and
    // goes out after sign-in.
    EventReportManager::Send("Early");
    Send();
    EXPECT_TRUE(Batches().empty());
    Global::SetIsLoggedIn(true);
    Send();
    ASSERT_EQ(Batches().size(), 1u);
    // The offset is kept in the preferences as decimal text. It equals the file size here because
    // every line in the file was accepted.
    EXPECT_EQ(app.prefs().GetString(EventUploader::OffsetKey),
              std::to_string(std::filesystem::file_size(AnalyticsServices::Path())));
}

TEST_F(Uploads, SwitchedOffNothingIsWrittenOrSentAndWhatWaitedIsDeleted) {
    EventReportManager::Send("Before");
    // Switching off deletes the file at once, with "Before" still unsent in it.
    AnalyticsServices::SetEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(AnalyticsServices::Path()));
    EventReportManager::Send("During");
    GameAnalyticManager::Send("During");
    EXPECT_FALSE(std::filesystem::exists(AnalyticsServices::Path()));
    // The client is still signed in, so only the switch and the missing file can keep this attempt
    // from sending.
    Send();
    EXPECT_TRUE(Batches().empty());
    AnalyticsServices::SetEnabled(true);
    EventReportManager::Send("After");
    Send();
    ASSERT_EQ(Batches().size(), 1u);
    // Neither "Before" nor "During" comes back once writing resumes.
    EXPECT_EQ(NamesIn(Batches()[0]), std::vector<std::string>{"design:Event_After=0"});
}

}  // namespace
}  // namespace rv
