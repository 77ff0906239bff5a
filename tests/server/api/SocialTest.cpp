// Sign-in through the social network and Sign in with Apple against two local identity providers on the
// server's manual clock: accounts found and created, the nickname step of a new Apple user, the refused
// tokens, key rotation, and that no token reaches the log.
#include "server/TestServer.h"
#include "server/auth/IdTokenVerifier.h"
#include "server/store/Store.h"
#include "server/util/Log.h"
#include "tools/oidc/LocalIssuer.h"

namespace rv::server::test {
namespace {

using oidc::TokenClaims;

// Signs users in with identity tokens minted by two local issuers and checks the accounts and
// answers that follow. On the social route, checkdevice looks for an account and fbRegister
// creates one with the same token. On the Apple route, a new user gets a location to send a
// nickname to and then repeats the call with the same token. A completed sign-in uses up the
// token's nonce, while a step that leaves the sign-in open does not, so the tests pass a new nonce
// for each further sign-in.
constexpr const char* kSocialClient = "ruvak-social";
// Each client id goes both to its issuer and into the server's provider settings; a token for any
// other audience is refused.
constexpr const char* kAppleClient = "ruvak-apple";

class SocialTest : public ServerTest {
protected:
    void Configure(ServerConfig& cfg) override {
        // Reads the clock at each call, so tokens follow the test's time; until clock_ exists the
        // time is 0.
        auto now = [this] { return clock_ ? clock_->NowMs() : 0; };
        social_ = std::make_unique<oidc::LocalIssuer>(
            oidc::IssuerOptions{.clients = {kSocialClient}, .nowMs = now});
        apple_ =
            std::make_unique<oidc::LocalIssuer>(oidc::IssuerOptions{.clients = {kAppleClient}, .nowMs = now});
        // The issuers are created first because the server needs the addresses they report.
        cfg.socialProvider = {social_->issuer(), kSocialClient};
        cfg.appleProvider = {apple_->issuer(), kAppleClient};
    }

    std::string SocialToken(const std::string& sub, const std::string& nonce, const std::string& email = "") {
        TokenClaims t;
        t.subject = sub;
        t.nonce = nonce;
        t.email = email;
        // Differs from the "Sam" that Register sends, so a test can tell which of the two names
        // was stored.
        t.name = "Sam Social";
        return social_->MintIdToken(t);
    }
    std::string AppleToken(const std::string& sub, const std::string& nonce) {
        TokenClaims t;
        t.subject = sub;
        t.nonce = nonce;
        t.email = sub + "@relay.example";
        return apple_->MintIdToken(t);
    }
    HttpResult Check(const std::string& fbId, const std::string& token, const std::string& device = "dev-1") {
        return http_->Post("/ApisList/checkdevice",
                           {{"FbId", fbId}, {"DeviceId", device}, {"IdToken", token}});
    }
    HttpResult Register(const std::string& name, const std::string& fbId, const std::string& token,
                        const std::string& device = "dev-1") {
        // The form claims an address of its own, which must never end up in the account; only the
        // token's address counts.
        return http_->Post("/ApisList/fbRegister", {{"Username", name},
                                                    {"FbId", fbId},
                                                    {"Email", "claimed@evil.example"},
                                                    {"Name", "Sam"},
                                                    {"DeviceId", device},
                                                    {"IdToken", token}});
    }
    HttpResult Apple(const std::string& token, const std::string& device = "dev-1") {
        return http_->Post("/v2/sign_in/apple", {{"identity_token", token}, {"device_id", device}});
    }
    HttpResult Nickname(const std::string& location, const std::string& name) {
        // No token goes with the request, so the location alone decides whose nickname is set.
        return http_->Raw("PUT", location, nlohmann::json{{"user", {{"nickname", name}}}}.dump(),
                          {"Content-Type: application/json"});
    }

    // Kept as members so that the issuers stay up while the server fetches their keys during a
    // test.
    std::unique_ptr<oidc::LocalIssuer> social_;
    std::unique_ptr<oidc::LocalIssuer> apple_;
};

TEST_P(SocialTest, ANewSocialUserRegistersWithTheChosenNameAndThenSignsInDirectly) {
    std::string first = SocialToken("fb-42", "n-1", "sam@example.com");
    auto check = Check("fb-42", first);
    ASSERT_EQ(check.status, 200) << check.body;
    EXPECT_EQ(check.R()["Error"], false);
    // Status 0 means the token is good but no account has this social id yet.
    EXPECT_EQ(check.R()["Status"], 0);

    // A taken or unusable name keeps the token usable for the next try.
    SignUp("taken");
    // "Taken" collides with "taken", so names are compared without regard to case; the colon in
    // the next one is refused with the same status.
    EXPECT_EQ(Register("Taken", "fb-42", first).R()["Status"], 4);
    EXPECT_EQ(Register("bad:name", "fb-42", first).R()["Status"], 4);
    auto reg = Register("samuel", "fb-42", first);
    ASSERT_EQ(reg.R()["Status"], 1) << reg.body;
    std::string id = reg.R()["UserId"];
    std::string session = reg.R()["SessionToken"];
    EXPECT_EQ(session.size(), 64u);

    // The account holds the token's social id and address, not what the form claimed.
    auto user = server().store().UserById(std::stoll(id));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->fbId, "fb-42");
    EXPECT_EQ(user->email, "sam@example.com");
    // The display name is the form's, unlike the id and address, which are the token's.
    EXPECT_EQ(user->name, "Sam");
    EXPECT_EQ(user->passwordHash, "");
    // An empty password is refused as a bad request, so it never gets to match the empty hash; a
    // non-empty one fails as an ordinary wrong sign-in.
    EXPECT_EQ(SignIn("samuel", "", "dev-1").status, 400) << "no password signs in a social account";
    EXPECT_EQ(SignIn("samuel", "x", "dev-1").R()["Status"], 2);
    // The heartbeat puts the account online on dev-1, which the next check from dev-2 relies on.
    EXPECT_EQ(Heartbeat({id, session, "samuel", "", "dev-1"}, "dev-1").R()["IsAvailable"], "True");

    auto again = Check("fb-42", SocialToken("fb-42", "n-2"), "dev-2");
    EXPECT_EQ(again.R()["Status"], 1) << "the account is online on dev-1";
    // One second past the window in which a heartbeat counts as online. Configure leaves that
    // setting alone, so the default applies.
    clock_->Advance(ServerConfig{}.onlineWindowMs() + 1000);
    again = Check("fb-42", SocialToken("fb-42", "n-3"), "dev-2");
    // Status 2 signs the existing account in, with its id and a new session.
    ASSERT_EQ(again.R()["Status"], 2) << again.body;
    EXPECT_EQ(again.R()["UserId"], id);
    EXPECT_EQ(Register("other", "fb-42", SocialToken("fb-42", "n-4"), "dev-2").R()["Status"], 3)
        << "registered already";
    // Now dev-2 is the online device, so the registration from dev-1 below gets 0 and not the 3
    // seen above.
    ASSERT_EQ(Heartbeat({id, again.R()["SessionToken"], "samuel", "", "dev-2"}, "dev-2").R()["IsAvailable"],
              "True");
    EXPECT_EQ(Register("other", "fb-42", SocialToken("fb-42", "n-5"), "dev-1").R()["Status"], 0)
        << "registered and online on dev-2";
}

TEST_P(SocialTest, RegistrationRefusesAnAddressInUseAndASecondAccountForOneSocialId) {
    SignUp("mailer");
    // Taken from the store, so the test does not depend on how SignUp forms addresses.
    std::string mailOwner = server().store().UserByName("mailer")->email;
    EXPECT_EQ(Register("newbie", "fb-7", SocialToken("fb-7", "n-1", mailOwner)).R()["Status"], 2);
    // The same name works with another social id, so the refusal before it left no account behind.
    ASSERT_EQ(Register("newbie", "fb-8", SocialToken("fb-8", "n-2")).R()["Status"], 1);
    // Lets dev-1 go offline; an account online elsewhere would answer 0 instead of 3.
    clock_->Advance(ServerConfig{}.onlineWindowMs() + 1000);
    EXPECT_EQ(Register("newbie2", "fb-8", SocialToken("fb-8", "n-3"), "dev-2").R()["Status"], 3);
}

TEST_P(SocialTest, RefusedTokensGetTheirMessageAndChangeNothing) {
    // A completed sign-in makes its nonce used.
    std::string used = SocialToken("fb-1", "used-nonce");
    ASSERT_EQ(Check("fb-1", used).R()["Status"], 0);
    ASSERT_EQ(Register("first", "fb-1", used).R()["Status"], 1);
    int64_t now = clock_->NowMs();
    // Starts from a good token for "fb-2" and lets each case spoil one claim, so the expected
    // fault has a single cause.
    auto claims = [&](auto change) {
        TokenClaims t;
        t.subject = "fb-2";
        t.nonce = "fresh";
        change(t);
        return t;
    };
    // A null message stands for the text that belongs to the fault. The last two cases carry their
    // own text with TokenFault::None, because those tokens are valid and only their use is wrong.
    struct Case {
        const char* what;
        std::string token;
        std::string fbId;
        TokenFault fault;
        const char* message;
    };
    // The times lie 2 minutes in the past and 10 in the future. Apple's token has a foreign issuer
    // and audience as well, yet the signature is the fault that must be reported.
    std::vector<Case> cases = {
        {"bad signature", social_->MintIdToken(claims([](TokenClaims& t) { t.strayKey = true; })), "fb-2",
         TokenFault::BadSignature, nullptr},
        {"another audience",
         social_->MintIdToken(claims([](TokenClaims& t) { t.audience = "someone-else"; })), "fb-2",
         TokenFault::WrongAudience, nullptr},
        {"expired", social_->MintIdToken(claims([&](TokenClaims& t) { t.expiresAtMs = now - 120'000; })),
         "fb-2", TokenFault::Expired, nullptr},
        {"issued in the future",
         social_->MintIdToken(claims([&](TokenClaims& t) { t.issuedAtMs = now + 600'000; })), "fb-2",
         TokenFault::NotYetValid, nullptr},
        {"another issuer",
         social_->MintIdToken(claims([](TokenClaims& t) { t.issuer = "http://127.0.0.1:1"; })), "fb-2",
         TokenFault::WrongIssuer, nullptr},
        {"no nonce", social_->MintIdToken(claims([](TokenClaims& t) { t.nonce = ""; })), "fb-2",
         TokenFault::NoNonce, nullptr},
        {"Apple's token", AppleToken("fb-2", "fresh"), "fb-2", TokenFault::BadSignature, nullptr},
        {"not a token", "not.a.token", "fb-2", TokenFault::Malformed, nullptr},
        {"replayed nonce", used, "fb-1", TokenFault::None,
         "This sign-in has already been used. Please sign in again."},
        {"another user id", SocialToken("fb-2", "fresh"), "fb-3", TokenFault::None,
         "The sign-in token belongs to another user."},
    };
    for (const auto& c : cases) {
        std::string message = c.message ? c.message : TokenFaultMessage(c.fault);
        // Each token goes through both routes. The nonce "fresh" can serve several cases because a
        // refusal does not use it up.
        for (bool registering : {false, true}) {
            auto r = registering ? Register("someone", c.fbId, c.token) : Check(c.fbId, c.token);
            EXPECT_EQ(r.status, 200) << c.what;
            EXPECT_EQ(r.R()["Error"], true) << c.what << ": " << r.body;
            EXPECT_EQ(r.R()["Message"], message) << c.what;
            EXPECT_FALSE(r.R().contains("SessionToken")) << c.what;
        }
    }
    // After all the refused registrations the name must still be free.
    EXPECT_FALSE(server().store().UserByName("someone"));
    EXPECT_EQ(http_->Post("/ApisList/checkdevice", {{"FbId", "fb-2"}, {"DeviceId", "d"}}).R()["Error"], true)
        << "without a token";

    // The same refusals on the Apple route, which answers "Status" 5 with the reason.
    TokenClaims a;
    a.audience = "someone-else";
    auto apple = Apple(apple_->MintIdToken(a));
    // This route puts "Status" and "Message" at the top level of the answer, so they are read from
    // j and not through R().
    EXPECT_EQ(apple.j["Status"], 5) << apple.body;
    EXPECT_EQ(apple.j["Message"], TokenFaultMessage(TokenFault::WrongAudience));
    // A token from the social issuer does not work here either.
    EXPECT_EQ(Apple(used).j["Status"], 5);
}

TEST_P(SocialTest, ANewAppleUserGivesANicknameAndTheSameTokenThenSignsIn) {
    std::string token = AppleToken("apple-001", "a-1");
    auto first = Apple(token);
    ASSERT_EQ(first.status, 200);
    ASSERT_TRUE(first.j.contains("error")) << first.body;
    // Status 11 sits inside "error" and asks for a nickname; no account exists yet.
    EXPECT_EQ(first.j["error"]["Status"], 11);
    std::string location = first.j["error"]["location"];
    EXPECT_EQ(location.rfind("/v2/sign_in/apple/pending/", 0), 0u) << location;

    SignUp("Taken");
    // Taken regardless of case, so 409. This and the empty name leave the location usable for the
    // good try below.
    EXPECT_EQ(Nickname(location, "taken").status, 409);
    EXPECT_EQ(Nickname(location, "").status, 400);
    // Has the form of a real location but was never handed out.
    EXPECT_EQ(Nickname("/v2/sign_in/apple/pending/" + std::string(64, 'a'), "apfel").status, 404);
    ASSERT_EQ(Nickname(location, "apfel").status, 200);
    EXPECT_EQ(Nickname(location, "apfel2").status, 404) << "a location sets a nickname once";

    // The first call did not complete a sign-in, so the same token is still good; this call
    // creates the account.
    auto done = Apple(token);
    ASSERT_EQ(done.j["Status"], 1) << done.body;
    EXPECT_EQ(done.j["RoomId"], "");
    std::string id = done.j["UserId"];
    EXPECT_EQ(server().store().UserById(std::stoll(id))->username, "apfel");
    EXPECT_EQ(server().store().UserById(std::stoll(id))->email, "apple-001@relay.example");

    EXPECT_EQ(Apple(token).j["Status"], 5) << "the completed sign-in used the token's nonce";
    auto next = Apple(AppleToken("apple-001", "a-2"));
    EXPECT_EQ(next.j["Status"], 1);
    // A new token with the same subject finds the account again without asking for a nickname.
    EXPECT_EQ(next.j["UserId"], id);
}

TEST_P(SocialTest, AnAppleNicknameTakenMeanwhileAsksForAnotherAndAPendingLocationExpires) {
    std::string token = AppleToken("apple-002", "b-1");
    std::string location = Apple(token).j["error"]["location"];
    ASSERT_EQ(Nickname(location, "latecomer").status, 200);
    // An accepted nickname is not reserved: the account is made only when the token is sent again,
    // so another user can take the name in between.
    SignUp("latecomer");
    auto again = Apple(token);
    ASSERT_TRUE(again.j.contains("error")) << again.body;
    std::string second = again.j["error"]["location"];
    // The clash leads to a fresh location, and the one already used is not revived.
    EXPECT_NE(second, location);
    // Eleven minutes is longer than a pending location lives.
    clock_->Advance(11 * 60 * 1000);
    EXPECT_EQ(Nickname(second, "punctual").status, 404);
}

TEST_P(SocialTest, KeysAreFetchedAgainForANewKeyIdButNotForEveryUnknownOne) {
    ASSERT_EQ(Check("fb-9", SocialToken("fb-9", "k-1")).R()["Status"], 0);
    // Later counts are taken relative to this one, so the keys fetched at the start do not matter.
    int fetches = social_->KeyFetches();
    ASSERT_EQ(Check("fb-9", SocialToken("fb-9", "k-2")).R()["Status"], 0);
    EXPECT_EQ(social_->KeyFetches(), fetches) << "cached";

    social_->RotateKey();
    // An unknown key id leads to a new fetch only after this interval; without the step the new
    // key would be refused, as happens further down.
    clock_->Advance(IdTokenVerifier::kMinRefreshMs);
    ASSERT_EQ(Check("fb-9", SocialToken("fb-9", "k-3")).R()["Status"], 0);
    EXPECT_EQ(social_->KeyFetches(), fetches + 1);

    // A second rotation soon after waits for the refresh interval.
    social_->RotateKey();
    EXPECT_EQ(Check("fb-9", SocialToken("fb-9", "k-4")).R()["Error"], true);
    clock_->Advance(IdTokenVerifier::kMinRefreshMs);
    EXPECT_EQ(Check("fb-9", SocialToken("fb-9", "k-5")).R()["Status"], 0);
    // Just one more than before: the refused try with "k-4" fetched nothing, and only "k-5" did.
    EXPECT_EQ(social_->KeyFetches(), fetches + 2);
}

TEST_P(SocialTest, NoTokenReachesTheLog) {
    // The most detailed level, so that as many log lines as possible are searched.
    SetLogLevel(LogLevel::Debug);
    testing::internal::CaptureStderr();
    std::string social = SocialToken("fb-log", "l-1");
    Check("fb-log", social);
    auto reg = Register("logger", "fb-log", social);
    // Run on purpose, because refusals write log lines of their own.
    Check("fb-log", social);  // refused: used
    std::string apple = AppleToken("apple-log", "l-2");
    std::string location = Apple(apple).j["error"]["location"];
    Nickname(location, "applelogger");
    auto a = Apple(apple);
    std::string log = testing::internal::GetCapturedStderr();
    SetLogLevel(LogLevel::Warn);
    // With an empty log every search below would pass and prove nothing.
    ASSERT_FALSE(log.empty());
    // Both identity tokens, the last part of the nickname location and both session tokens.
    for (const std::string& secret :
         {social, apple, location.substr(location.rfind('/') + 1), reg.R()["SessionToken"].get<std::string>(),
          a.j["SessionToken"].get<std::string>()})
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds a secret:\n" << log;
    // Parts of a token (its signature) neither.
    EXPECT_EQ(log.find(social.substr(social.rfind('.') + 1, 40)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, SocialTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
