// What one client address or one account may ask for: refusals inside the reply envelope that say why and
// for how long, failed sign-ins that slow a guesser without locking the owner out, reminders that never
// keep the owner from a reset for long, the bounded password-hashing queue, and the cost of an unknown
// user name.
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "server/TestServer.h"
#include "server/api/Context.h"
#include "server/auth/Crypto.h"
#include "server/http/Reply.h"
#include "server/util/UserName.h"

namespace rv::server::test {
namespace {

class LimitsTest : public ServerTest {
protected:
    void Configure(ServerConfig& c) override {
        c.limits = AbuseLimits{};           // the defaults, which the other tests relax
        c.limits.signIn.firstWaitMs = 100;  // short, so that the test runs quickly
        c.limits.signIn.maxWaitMs = 200;
    }
    Http From(int n) const { return http_->From("127.0.0." + std::to_string(n)); }
};

// A refusal as the client shows it: HTTP 200, the operation's envelope, "Error" true, "Status" 429 and a
// "Message" that says why and for how long.
void ExpectRateLimited(const HttpResult& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.R().value("Error", false), true) << r.body;
    EXPECT_EQ(r.R().value("Status", 0), 429) << r.body;
    static const std::regex kHowLong("[0-9]+ (second|minute|hour)s?");
    EXPECT_TRUE(std::regex_search(r.R().value("Message", ""), kHowLong)) << r.body;
}

TEST_P(LimitsTest, RefusalsSayWhyAndForHowLongInTheEnvelope) {
    Account owner = SignUp("paula");
    struct Case {
        const char* what;
        int allowed;  // requests that pass before the refusal
        std::function<HttpResult(int i)> send;
    };
    const Case cases[] = {
        {"failed sign-ins from one address for one account", 5,
         [&](int) {
             return From(2).Post("/ApisList/signIn",
                                 {{"Username", "paula"}, {"Password", "x"}, {"DeviceId", "d"}});
         }},
        {"failed transfers count with them", 5,
         [&](int) {
             return From(3).Post("/ApisList/transferAccount",
                                 {{"Username", "paula"}, {"Password", "x"}, {"DeviceId", "d"}});
         }},
        {"failed sign-ins from one address for any accounts", 30,
         [&](int i) {
             return From(4).Post(
                 "/ApisList/signIn",
                 {{"Username", "u" + std::to_string(i)}, {"Password", "x"}, {"DeviceId", "d"}});
         }},
        {"reminders from one address", 10,
         [&](int i) {
             return From(5).Get("/ApisList/forgotPassword?Email=r" + std::to_string(i) + "%40example.com");
         }},
        {"reminders for one e-mail address from anywhere", 3,
         [&](int i) { return From(10 + i).Get("/ApisList/forgotPassword?Email=paula%40example.com"); }},
        {"user-name checks from one address", 60,
         [&](int i) { return From(6).Get("/v2/users?username=n" + std::to_string(i)); }},
        {"sign-ups from one address", 10,
         [&](int i) {
             std::string n = "new" + std::to_string(i);
             return From(7).Post(
                 "/ApisList/signUp",
                 {{"Username", n}, {"Email", n + "@example.com"}, {"Password", "p"}, {"DeviceId", n}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < c.allowed; ++i) {
            auto r = c.send(i);
            ASSERT_EQ(r.status, 200) << r.body;
            ASSERT_NE(r.R().value("Status", 0), 429) << "refused early, at " << i << ": " << r.body;
        }
        auto refused = c.send(c.allowed);
        ExpectRateLimited(refused);
        if (refused.j.contains("Error")) {
            EXPECT_EQ(refused.j["Error"], false);  // sign-up: no e-mail problem
        }
    }
    (void)owner;
}

// Guessers at many addresses cannot keep the owner out: their own addresses are refused, the account
// itself only makes its next check wait a little, and a reset forgets what they did.
TEST_P(LimitsTest, GuessersElsewhereNeverLockTheOwnerOut) {
    Account owner = SignUp("quinn", "quinns-phone");
    for (int address = 2; address < 4; ++address)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(From(address)
                          .Post("/ApisList/signIn",
                                {{"Username", "quinn"}, {"Password", "guess"}, {"DeviceId", "x"}})
                          .R()["Status"],
                      2);
    ExpectRateLimited(
        From(2).Post("/ApisList/signIn", {{"Username", "quinn"}, {"Password", "pw-1"}, {"DeviceId", "x"}}));
    // The owner's right password, from the owner's address (in other spellings of the name too): it waits
    // for the account's pause, and gets in.
    for (const char* spelling : {"quinn", " Quinn ", "ＱＵＩＮＮ"}) {
        SCOPED_TRACE(spelling);
        auto start = std::chrono::steady_clock::now();
        auto r = SignIn(spelling, "pw-1", "quinns-phone");
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.R()["Status"], 1) << r.body;
        EXPECT_GE(waited, std::chrono::milliseconds(150)) << "no pause after ten failures";
    }
    // A reset by the owner forgets them all: no pause, and the guessers' addresses are no longer refused.
    ApiContext& api = server().api();
    EXPECT_GT(api.signIns.Check(UserNameKey("quinn"), "127.0.0.1").holdMs, 0);
    http_->Get("/ApisList/forgotPassword?Email=quinn%40example.com");
    std::string mail = LastMail();
    std::string token = mail.substr(mail.find("token=") + 6, 64);
    ASSERT_EQ(
        http_->Post("/reset-password", {{"token", token}, {"password", "pw-2"}, {"confirm", "pw-2"}}).status,
        200);
    EXPECT_EQ(api.signIns.Check(UserNameKey("quinn"), "127.0.0.1").holdMs, 0);
    EXPECT_EQ(From(2)
                  .Post("/ApisList/signIn", {{"Username", "quinn"}, {"Password", "pw-2"}, {"DeviceId", "x"}})
                  .R()["Status"],
              1);
    (void)owner;
}

// Someone asking reminders for the owner's address uses its short allowance, never the owner's reset:
// those mails each hold a working link, and the allowance comes back within minutes.
TEST_P(LimitsTest, RemindersAskedByOthersDoNotKeepTheOwnerFromAReset) {
    SignUp("rhea");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(From(20 + i).Get("/ApisList/forgotPassword?Email=rhea%40example.com").R()["Error"], false);
    auto refused = http_->Get("/ApisList/forgotPassword?Email=rhea%40example.com");
    ExpectRateLimited(refused);
    EXPECT_NE(refused.R().value("Message", "").find("minute"), std::string::npos);
    server().mailer().Drain();  // the mails are written after the answers
    size_t mails = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "outbox"))
        ++mails;
    EXPECT_EQ(mails, 3u);
    std::string mail = LastMail();
    std::string token = mail.substr(mail.find("token=") + 6, 64);
    EXPECT_EQ(http_->Get("/reset-password?token=" + token).status, 200);  // the owner's way in, already there
    clock_->Advance(server().config().limits.reminderWindowMs);
    EXPECT_EQ(http_->Get("/ApisList/forgotPassword?Email=rhea%40example.com").R()["Error"], false);
}

TEST_P(LimitsTest, AnUnknownUserNameCostsAPasswordCheckLikeAKnownOne) {
    SignUp("sven");
    struct Case {
        const char* name;
        const char* password;
    } cases[] = {{"sven", "wrong"}, {"nobody-at-all", "wrong"}, {"sven", "pw-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = PasswordChecks();
        SignIn(c.name, c.password, "d");
        EXPECT_EQ(PasswordChecks() - before, 1u);
    }
}

class HashQueueTest : public LimitsTest {
protected:
    void Configure(ServerConfig& c) override {
        LimitsTest::Configure(c);
        c.limits.signUpsPerHour = 0;
        c.passwordCost = PasswordCost::Interactive;  // a real hash takes long enough to queue behind
        c.hashThreads = 1;
        c.hashQueue = 2;
    }
};

// A flood of sign-ups finds the hashing queue full and is told to try again, in the envelope; the server
// goes on serving, and what was queued is done.
TEST_P(HashQueueTest, AFullHashingQueueAnswersBusy) {
    constexpr int kFlood = 12;
    std::vector<HttpResult> replies(kFlood);
    std::vector<std::thread> senders;
    for (int i = 0; i < kFlood; ++i)
        senders.emplace_back([&, i] {
            std::string n = "flood" + std::to_string(i);
            replies[size_t(i)] = From(30 + i).Post(
                "/ApisList/signUp",
                {{"Username", n}, {"Email", n + "@example.com"}, {"Password", "p"}, {"DeviceId", n}});
        });
    for (auto& t : senders)
        t.join();
    int busy = 0, created = 0;
    for (const auto& r : replies) {
        ASSERT_EQ(r.status, 200) << r.body;
        if (r.R().value("Status", 0) == kStatusBusy) {
            ++busy;
            EXPECT_EQ(r.R()["Error"], true);
            EXPECT_FALSE(r.R().value("Message", "").empty());
        } else {
            EXPECT_EQ(r.R()["Status"], 1) << r.body;
            ++created;
        }
    }
    EXPECT_GT(busy, 0) << "twelve sign-ups at once never filled a queue of two";
    EXPECT_GE(created, 1);
    EXPECT_EQ(server().store().ListUsers(100, 0).size(), size_t(created));
    EXPECT_EQ(http_->Get("/v2/settings").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, LimitsTest, ::testing::ValuesIn(Backends()), BackendName);
INSTANTIATE_TEST_SUITE_P(Sqlite, HashQueueTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::server::test
