// Accounts end to end over HTTP: sign-up, sign-in, device check, transfer, sign-out, deletion, reminders and
// the reset page, and the admin switch.
#include <sstream>

#include "server/Admin.h"
#include "server/TestServer.h"
#include "server/store/Schema.h"
#include "server/store/Store.h"

namespace rv::server::test {
namespace {

using AccountsTest = ServerTest;

TEST_P(AccountsTest, SettingsComeFromConfiguration) {
    auto r = http_->Get("/v2/settings");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.j["Error"], false);
    for (const char* key :
         {"Build", "UrlAndroid", "time_setting", "AutoKickTimeout", "show_effects", "collectibles_chance"})
        EXPECT_TRUE(r.j.contains(key)) << key;
    EXPECT_EQ(r.j["AutoKickTimeout"], 45);
    EXPECT_TRUE(r.j["show_effects"].is_boolean());
    EXPECT_FALSE(r.j.contains("sponsor"));  // no sponsor configured: no popup
}

TEST_P(AccountsTest, SignUpThenSignInAndDeviceCheck) {
    Account a = SignUp("alice");
    ASSERT_FALSE(a.id.empty());
    EXPECT_EQ(a.token.size(), 64u);

    // The device check resumes the session only with this device's token.
    auto check = http_->Get("/ApisList/checkSingIn?DeviceId=" + a.device, a.token);
    EXPECT_EQ(check.R()["IsAvailable"], "True");
    EXPECT_EQ(check.R()["UserId"], a.id);
    EXPECT_EQ(check.R()["SessionToken"], a.token);
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=" + a.device).R()["IsAvailable"], "NotRegistered");
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=other", a.token).R()["IsAvailable"],
              "NotRegistered");

    struct Case {
        const char* user;
        const char* password;
        int status;
    };
    const Case cases[] = {
        {"alice", "pw-1", 1}, {"ALICE", "pw-1", 1}, {"alice", "wrong", 2}, {"nobody", "pw-1", 2}};
    for (const auto& c : cases) {
        auto r = SignIn(c.user, c.password, a.device);
        ASSERT_EQ(r.status, 200) << c.user;
        EXPECT_EQ(r.R()["Error"], false);
        EXPECT_EQ(r.R()["Status"], c.status) << c.user << "/" << c.password;
        if (c.status == 1) {
            EXPECT_EQ(r.R()["UserId"], a.id);
            EXPECT_EQ(r.R()["RoomId"], "");
            EXPECT_EQ(r.R()["SessionToken"].get<std::string>().size(), 64u);
        } else {
            EXPECT_FALSE(r.R().contains("SessionToken"));
        }
    }
}

TEST_P(AccountsTest, SignUpConflictsAndNameRules) {
    SignUp("bob");
    struct Case {
        const char* name;
        const char* email;
        int status;
        bool topLevelError;
    };
    const Case cases[] = {
        {"bob", "new@example.com", 2, false},   // taken
        {"BOB", "new@example.com", 2, false},   // names are unique regardless of case
        {"bobby", "bob@example.com", 3, true},  // e-mail taken
        {"bobby", "BOB@example.com", 3, true},
        {"bo:b", "x@example.com", 2, false},                               // ':' splits chat lines
        {"bo~b", "x@example.com", 2, false},                               // '~' marks emoji
        {"abcdefghijklmnopqrstuvwxyz1234567", "x@example.com", 2, false},  // 33 characters
        {"carol", "not-an-address", 3, true},
    };
    for (const auto& c : cases) {
        auto r =
            http_->Post("/ApisList/signUp",
                        {{"Username", c.name}, {"Email", c.email}, {"Password", "p"}, {"DeviceId", "d"}});
        ASSERT_EQ(r.status, 200) << c.name;
        EXPECT_EQ(r.R()["Status"], c.status) << c.name << " " << c.email;
        EXPECT_EQ(r.j["Error"], c.topLevelError) << c.name;
    }
    auto taken = http_->Get("/v2/users?username=" + Http::Encode("Bob"));
    EXPECT_EQ(taken.R()["Status"], 1);
    EXPECT_EQ(http_->Get("/v2/users?username=carol").R()["Status"], 0);
    // Nothing of the refused sign-ups was created.
    EXPECT_EQ(server().store().ListUsers(100, 0).size(), 1u);
}

TEST_P(AccountsTest, PasswordIsStoredOnlyAsArgon2idHash) {
    Account a = SignUp("dora", "", "secret-pass");
    auto u = server().store().UserById(std::stoll(a.id));
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->passwordHash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(u->passwordHash.find("secret-pass"), std::string::npos);
}

TEST_P(AccountsTest, SignInElsewhereWhileOnlineIsRefusedThenTakesOverWhenStale) {
    Account a = SignUp("erin", "phone");
    ASSERT_EQ(Heartbeat(a).R()["IsAvailable"], "True");

    auto busy = SignIn("erin", "pw-1", "tablet");
    EXPECT_EQ(busy.R()["Status"], 3);

    clock_->Advance(server().config().onlineWindowMs() + 1000);
    auto moved = SignIn("erin", "pw-1", "tablet");
    ASSERT_EQ(moved.R()["Status"], 1);
    std::string tabletToken = moved.R()["SessionToken"];

    // The phone learns at its next heartbeat, and its device check no longer resumes the session.
    auto hb = Heartbeat(a);
    EXPECT_EQ(hb.status, 200);
    EXPECT_EQ(hb.R()["Error"], false);
    EXPECT_EQ(hb.R()["IsAvailable"], "AlreadySignin");
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=phone", a.token).R()["IsAvailable"],
              "AlreadySignin");
    // ... and its token no longer acts for the account.
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).status, 401);
    Account tablet = a;
    tablet.token = tabletToken;
    tablet.device = "tablet";
    EXPECT_EQ(Heartbeat(tablet).R()["IsAvailable"], "True");
}

TEST_P(AccountsTest, FailedSignInsAreRateLimited) {
    SignUp("fred");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SignIn("fred", "bad", "d").R()["Status"], 2);
    auto limited = SignIn("fred", "pw-1", "d");  // even the right password waits now
    EXPECT_EQ(limited.R()["Error"], true);
    EXPECT_FALSE(limited.R().value("Message", "").empty());
    clock_->Advance(16 * 60 * 1000);
    EXPECT_EQ(SignIn("fred", "pw-1", "d").R()["Status"], 1);
}

TEST_P(AccountsTest, TransferMovesTheAccountToTheNewDevice) {
    Account a = SignUp("gina", "old-phone");
    EXPECT_EQ(http_
                  ->Post("/ApisList/transferAccount",
                         {{"Username", "gina"}, {"Password", "nope"}, {"DeviceId", "new"}})
                  .R()["Status"],
              2);
    EXPECT_EQ(http_
                  ->Post("/ApisList/transferAccount",
                         {{"Username", "gina"}, {"Password", "pw-1"}, {"DeviceId", "old-phone"}})
                  .R()["Status"],
              0);  // already here
    auto r = http_->Post("/ApisList/transferAccount",
                         {{"Username", "gina"}, {"Password", "pw-1"}, {"DeviceId", "new"}});
    ASSERT_EQ(r.R()["Status"], 1);
    EXPECT_EQ(r.R()["UserId"], a.id);
    std::string token = r.R()["SessionToken"];
    // The next start on the new device finds the account signed in.
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=new", token).R()["IsAvailable"], "True");
    EXPECT_EQ(Heartbeat(a).R()["IsAvailable"], "AlreadySignin");
}

TEST_P(AccountsTest, SignOutThenDeleteWithTheGrant) {
    Account a = SignUp("hank");
    Account other = SignUp("ivy");
    ASSERT_EQ(http_
                  ->Post("/ApisList/updateProfile",
                         {{"UserId", a.id}, {"PictureIndex", "1"}, {"Name", "H"}, {"Bio", "b"}}, a.token)
                  .status,
              200);

    auto out = http_->Post("/ApisList/logOut", {{"UserId", a.id}, {"DeviceId", a.device}}, a.token);
    ASSERT_EQ(out.status, 200);
    EXPECT_EQ(out.R()["Error"], false);
    std::string grant = out.R()["DeletionGrant"];
    EXPECT_EQ(grant.size(), 64u);
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=" + a.device, a.token).R()["IsAvailable"],
              "NotRegistered");
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).status, 401);  // the session ended

    EXPECT_EQ(http_->Delete("/v2/users/" + a.id).status, 401);
    EXPECT_EQ(http_->Delete("/v2/users/" + other.id, grant).status,
              403);  // a grant deletes its own account only
    EXPECT_EQ(http_->Delete("/v2/users/" + a.id, grant).status, 200);
    EXPECT_EQ(http_->Delete("/v2/users/" + a.id, grant).status, 401);  // one use
    EXPECT_FALSE(server().store().UserById(std::stoll(a.id)).has_value());
    EXPECT_EQ(SignIn("hank", "pw-1", "d").R()["Status"], 2);
    EXPECT_EQ(http_->Get("/v2/users?username=hank").R()["Status"], 0);  // the name is free again
    EXPECT_EQ(http_->Get("/v2/users/" + other.id + "/", other.token).status, 200);
}

TEST_P(AccountsTest, DeletionGrantExpires) {
    Account a = SignUp("jack");
    auto out = http_->Post("/ApisList/logOut", {{"UserId", a.id}, {"DeviceId", a.device}}, a.token);
    clock_->Advance(server().config().deleteGrantMs + 1);
    EXPECT_EQ(http_->Delete("/v2/users/" + a.id, out.R()["DeletionGrant"]).status, 401);
    EXPECT_TRUE(server().store().UserById(std::stoll(a.id)).has_value());
}

std::string LinkIn(const std::string& mail) {
    size_t p = mail.find("http://");
    if (p == std::string::npos) return "";
    size_t e = mail.find_first_of("\r\n", p);
    return mail.substr(p, e - p);
}

TEST_P(AccountsTest, ReminderMailsAOneTimeResetLink) {
    Account a = SignUp("kate", "", "old-password");
    auto r = http_->Get("/ApisList/forgotPassword?Email=" + Http::Encode("KATE@example.com"));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.R()["Error"], false);
    EXPECT_FALSE(r.R().value("Message", "").empty());
    std::string mail = LastMail();
    EXPECT_NE(mail.find("To: kate@example.com"), std::string::npos);
    std::string link = LinkIn(mail);
    ASSERT_FALSE(link.empty()) << mail;
    std::string path = link.substr(link.find("/reset-password"));
    std::string token = path.substr(path.find("token=") + 6);

    auto page = http_->Get(path);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(page.body.find("<form"), std::string::npos);
    EXPECT_NE(page.body.find(token), std::string::npos);

    auto mismatch =
        http_->Post("/reset-password", {{"token", token}, {"password", "new-pass"}, {"confirm", "other"}});
    EXPECT_EQ(mismatch.status, 400);
    auto before = SignIn("kate", "old-password", a.device);  // nothing changed yet
    ASSERT_EQ(before.R()["Status"], 1);
    std::string oldSession = before.R()["SessionToken"];
    ASSERT_EQ(http_->Get("/v2/users/" + a.id, oldSession).status, 200);

    auto done =
        http_->Post("/reset-password", {{"token", token}, {"password", "new-pass"}, {"confirm", "new-pass"}});
    EXPECT_EQ(done.status, 200);
    EXPECT_NE(done.body.find("changed"), std::string::npos);
    // Sessions from before the reset end.
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, oldSession).status, 401);
    EXPECT_EQ(SignIn("kate", "old-password", "d3").R()["Status"], 2);
    EXPECT_EQ(SignIn("kate", "new-pass", "d3").R()["Status"], 1);
    // The link works once.
    EXPECT_EQ(http_->Get(path).status, 400);
    EXPECT_EQ(http_->Post("/reset-password", {{"token", token}, {"password", "x"}, {"confirm", "x"}}).status,
              400);
}

TEST_P(AccountsTest, ReminderForUnknownAddressLooksTheSameAndSendsNothing) {
    auto known = SignUp("liam");
    (void)known;
    auto r = http_->Get("/ApisList/forgotPassword?Email=nobody%40example.com");
    EXPECT_EQ(r.R()["Error"], false);
    auto k = http_->Get("/ApisList/forgotPassword?Email=liam%40example.com");
    EXPECT_EQ(r.R()["Message"], k.R()["Message"]);
    EXPECT_NE(LastMail().find("liam@example.com"), std::string::npos);  // only the known address got mail
    size_t mails = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "outbox"))
        ++mails;
    EXPECT_EQ(mails, 1u);
}

TEST_P(AccountsTest, ResetLinksExpireAndRemindersAreRateLimited) {
    SignUp("mia");
    http_->Get("/ApisList/forgotPassword?Email=mia%40example.com");
    std::string link = LinkIn(LastMail());
    ASSERT_FALSE(link.empty());
    clock_->Advance(server().config().resetLinkMs + 1);
    EXPECT_EQ(http_->Get(link.substr(link.find("/reset-password"))).status, 400);
    // A new window began with the clock jump: three more reminders pass, the fourth waits.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(http_->Get("/ApisList/forgotPassword?Email=mia%40example.com").R()["Error"], false);
    auto limited = http_->Get("/ApisList/forgotPassword?Email=mia%40example.com");
    EXPECT_EQ(limited.R()["Error"], true);
    EXPECT_FALSE(limited.R().value("Message", "").empty());  // the client shows it as it comes
}

TEST_P(AccountsTest, AdminDisableGivesStatusZeroAndEndsSessions) {
    Account a = SignUp("nina");
    Store admin(OpenDatabase(DbUrl()), 1);  // what `ruvak-server admin` opens
    std::ostringstream out, err;
    ASSERT_EQ(RunAdmin(admin, {"disable", "nina"}, out, err), 0) << err.str();
    EXPECT_EQ(SignIn("nina", "pw-1", a.device).R()["Status"], 0);
    EXPECT_EQ(SignIn("nina", "wrong", a.device).R()["Status"], 2);  // no hint without the password
    clock_->Advance(server().config().sessionCacheMs + 1);
    EXPECT_EQ(http_->Get("/v2/users/" + a.id, a.token).status, 401);

    std::ostringstream list;
    ASSERT_EQ(RunAdmin(admin, {"list"}, list, err), 0);
    EXPECT_NE(list.str().find("nina"), std::string::npos);
    EXPECT_NE(list.str().find("disabled"), std::string::npos);
    ASSERT_EQ(RunAdmin(admin, {"enable", a.id}, out, err), 0);
    EXPECT_EQ(SignIn("nina", "pw-1", a.device).R()["Status"], 1);
    EXPECT_EQ(RunAdmin(admin, {"disable", "nobody"}, out, err), 1);
    EXPECT_EQ(RunAdmin(admin, {"frobnicate"}, out, err), 2);
}

TEST_P(AccountsTest, RestartKeepsAccountsSessionsAndPendingPresence) {
    Account a = SignUp("otto");
    ASSERT_EQ(Heartbeat(a).R()["IsAvailable"], "True");
    int64_t seenAt = clock_->NowMs();
    Restart();  // the stop writes the heartbeat that was only in memory
    EXPECT_EQ(server().store().UserById(std::stoll(a.id))->lastSeenAt, seenAt);
    EXPECT_EQ(server().store().SchemaVersion(), Migrations().back().version);
    EXPECT_EQ(http_->Get("/ApisList/checkSingIn?DeviceId=" + a.device, a.token).R()["IsAvailable"], "True");
    EXPECT_EQ(Heartbeat(a).R()["IsAvailable"], "True");
    EXPECT_EQ(SignIn("otto", "pw-1", a.device).R()["Status"], 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountsTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
}  // namespace rv::server::test
