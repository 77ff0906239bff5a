// The pages the game opens in the browser: the privacy policy and the feedback form.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/TestServer.h"

namespace rv::server::test {
namespace {

class PagesTest : public ServerTest {
protected:
    std::vector<std::string> FeedbackFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "feedback", ec)) {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            out.push_back(ss.str());
        }
        return out;
    }
};

TEST_P(PagesTest, PrivacyPolicyIsAPageInBothLanguages) {
    auto r = http_->Get("/privacy");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(r.body.find("Argon2id"), std::string::npos);
    EXPECT_NE(r.body.find("Integritetspolicy"), std::string::npos);
}

TEST_P(PagesTest, FeedbackIsKeptAsAFileAndBadFormsChangeNothing) {
    auto form = http_->Get("/feedback");
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("<form method=\"post\" action=\"/feedback\""), std::string::npos);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
    } refused[] = {
        {"no message", {{"contact", "a@b.c"}}},
        {"blank message", {{"message", "   "}}},
        {"too long", {{"message", std::string(4001, 'x')}}},
        {"invalid UTF-8", {{"message", "bad \xC3\x28 text"}}},
        {"long contact", {{"message", "hi"}, {"contact", std::string(201, 'a')}}},
    };
    for (auto& c : refused)
        EXPECT_EQ(http_->Post("/feedback", c.fields).status, 400) << c.what;
    EXPECT_TRUE(FeedbackFiles().empty());

    // Markup in the message is stored as written and never echoed unescaped.
    auto ok = http_->Post("/feedback",
                          {{"message", "Great game <script>x</script>"}, {"contact", "ann@example.com"}});
    EXPECT_EQ(ok.status, 200);
    auto files = FeedbackFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("From: ann@example.com"), std::string::npos);
    EXPECT_NE(files[0].find("Great game <script>x</script>"), std::string::npos);
    auto echoed = http_->Post("/feedback", {{"message", std::string(4001, '<')}});
    EXPECT_EQ(echoed.body.find("<<"), std::string::npos);
}

// An operator reads these files: they hold no control or reordering characters, and nothing of the
// player's that passes for one of their header lines.
TEST_P(PagesTest, FeedbackFilesHoldNoControlCharactersNorHeaderLikeLines) {
    std::string message =
        "Hi \x1b[31mred\x07 there\r\nFrom: boss@example.com\nSubject: urgent\nNote: nice deck\n"
        "\xE2\x80\xAEreversed\tend";
    auto ok = http_->Post("/feedback", {{"message", message}, {"contact", "ann@example.com\r\nBcc: x@y.z"}});
    ASSERT_EQ(ok.status, 200);
    auto files = FeedbackFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(
        files[0],
        "From: ann@example.comBcc: x@y.z\n\n"
        "Hi [31mred there\n> From: boss@example.com\n> Subject: urgent\n> Note: nice deck\nreversed end\n");
}

TEST_P(PagesTest, FeedbackFromOneAddressIsRateLimited) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(http_->Post("/feedback", {{"message", "n" + std::to_string(i)}}).status, 200);
    EXPECT_EQ(http_->Post("/feedback", {{"message", "one more"}}).status, 429);
    EXPECT_EQ(FeedbackFiles().size(), 5u);
}

// The pages do not touch the database, so one backend is enough.
INSTANTIATE_TEST_SUITE_P(Sqlite, PagesTest, ::testing::Values(std::string("sqlite")), BackendName);

}  // namespace
}  // namespace rv::server::test
