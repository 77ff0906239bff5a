// Accounts end to end over HTTP: sign-up, sign-in, device check, transfer, sign-out, deletion, reminders and
// the reset page, and the admin switch.
#include <chrono>
#include <sstream>
#include <thread>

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

// A name means one account wherever it is typed: trimmed alike on every path and compared in its folded
// Unicode form; names that could pass for another are refused at sign-up, and the check says so too.
TEST_P(AccountsTest, UserNamesReadTheSameOnEveryPath) {
    auto signUp = [&](const std::string& name, const std::string& email) {
        return http_->Post(
            "/ApisList/signUp",
            {{"Username", name}, {"Email", email}, {"Password", "pw-1"}, {"DeviceId", "dev-" + email}});
    };
    auto created = signUp("  Tilda  ", "tilda@example.com");
    ASSERT_EQ(created.R()["Status"], 1) << created.body;
    std::string id = created.R()["UserId"], token = created.R()["SessionToken"];
    EXPECT_EQ(http_->Get("/v2/users/" + id, token).R()["UserData"]["Username"], "Tilda");
    struct Case {
        const char* typed;
        int check;   // the name check's "Status": 1 taken (or not allowed), 0 free
        int signUp;  // a sign-up's "Status" with this name: 2 taken or refused, 1 created
        int signIn;  // a sign-in's "Status" with Tilda's password: 1 in, 2 no such account
    };
    const Case cases[] = {
        {" tilda ", 1, 2, 1},  {"TILDA", 1, 2, 1}, {"ＴＩＬＤＡ", 1, 2, 1},  // full-width
        {" Tilda　", 1, 2, 1},  // no-break and ideographic spaces
        {"Ti​lda", 1, 2, 2},  // a zero-width space: a name of its own, and refused
        {"Тilda", 1, 2, 2},     // a Cyrillic Т among Latin letters
        {"Tílda", 0, 1, 2},     // another name
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(http_->Get("/v2/users?username=" + Http::Encode(c.typed)).R()["Status"], c.check);
        EXPECT_EQ(SignIn(c.typed, "pw-1", "dev-tilda@example.com").R()["Status"], c.signIn);
        EXPECT_EQ(signUp(c.typed, "other" + std::to_string(++n) + "@example.com").R()["Status"], c.signUp);
    }
    // Transfer and the admin tool read names the same way.
    EXPECT_EQ(http_
                  ->Post("/ApisList/transferAccount",
                         {{"Username", " ＴＩＬＤＡ "}, {"Password", "pw-1"}, {"DeviceId", "new-phone"}})
                  .R()["Status"],
              1);
    Store admin(OpenDatabase(DbUrl()), 1);
    std::ostringstream out, err;
    ASSERT_EQ(RunAdmin(admin, {"disable", "--name", " tilda "}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("account " + id + " "), std::string::npos) << out.str();
}

// A database from before keeps its accounts reachable: keys are rewritten in their Unicode form once, and
// of two old accounts that meet under the new rule, the one that signs in by that key today keeps it.
TEST_P(AccountsTest, OlderUserNameKeysAreRewrittenOnce) {
    std::string url = NewDatabase();
    {
        Store old(OpenDatabase(url), 1);
        old.Migrate(1);
        auto db = OpenDatabase(url);
        auto c = db->Open({{"rekey", "UPDATE users SET username_key = $2 WHERE id = $1"}});
        // Accounts as the earlier server stored them: the key was the name with ASCII letters lowered.
        for (const char* name : {"ＢＯＢ", "Straße", "Zoë", "bob", "plain"}) {
            int64_t id = 0;
            ASSERT_EQ(old.CreateAccount(name, std::string(name) + "@x.org", "h", 0, id),
                      CreateResult::Created)
                << name;
            std::string legacy = name;
            for (char& ch : legacy)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            c->Run("rekey", {id, legacy});
        }
    }
    Store store(OpenDatabase(url), 1);
    store.Migrate();
    EXPECT_EQ(store.SchemaVersion(), Migrations().back().version);
    auto found = [&](const char* typed) {
        auto u = store.UserByName(typed);
        return u ? u->username : std::string("-");
    };
    EXPECT_EQ(found("STRASSE"), "Straße");
    EXPECT_EQ(found("zoË"), "Zoë");
    EXPECT_EQ(found("Plain"), "plain");
    EXPECT_EQ(found("ｂｏｂ"), "bob");  // "bob" signed in by that key before; "ＢＯＢ" can no longer
    EXPECT_EQ(store.ListUsers(10, 0).size(), 5u);
    store.Migrate();  // once only
    EXPECT_EQ(found("bob"), "bob");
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

// However a session ends, its device gets the answers that sign it out cleanly: the heartbeat says
// "AlreadySignin" (what a sign-in elsewhere answers, which takes the game to its sign-in screen), and a
// sign-out succeeds, without a deletion grant: an ended session authorises nothing.
TEST_P(AccountsTest, EveryEndedSessionSignsItsDeviceOutCleanly) {
    Store admin(OpenDatabase(DbUrl()), 1);
    auto signInElsewhere = [&](const Account& a) {
        clock_->Advance(server().config().onlineWindowMs() + 1);
        auto r = SignIn(a.name, a.password, "elsewhere");
        EXPECT_EQ(r.R()["Status"], 1) << r.body;
        return r.R().value("SessionToken", "");
    };
    struct Case {
        const char* how;
        std::function<void(Account&)> end;
    };
    const Case cases[] = {
        {"a sign-in on another device", [&](Account& a) { signInElsewhere(a); }},
        {"a password reset",
         [&](Account& a) {
             http_->Get("/ApisList/forgotPassword?Email=" + Http::Encode(a.name + "@example.com"));
             std::string link = LinkIn(LastMail());
             std::string token = link.substr(link.find("token=") + 6);
             EXPECT_EQ(http_
                           ->Post("/reset-password",
                                  {{"token", token}, {"password", "new-pw"}, {"confirm", "new-pw"}})
                           .status,
                       200);
         }},
        {"an admin disable",
         [&](Account& a) {
             std::ostringstream out, err;
             EXPECT_EQ(RunAdmin(admin, {"disable", "--id", a.id}, out, err), 0) << err.str();
             clock_->Advance(server().config().sessionCacheMs + 1);  // another process: the cache's time
         }},
        {"the account's deletion on another device",
         [&](Account& a) {
             std::string other = signInElsewhere(a);
             EXPECT_EQ(http_->Delete("/v2/users/" + a.id, other).status, 200);
         }},
        {"a token this server never issued", [](Account& a) { a.token = std::string(64, 'f'); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Account a = SignUp("ended" + std::to_string(++n));
        ASSERT_EQ(Heartbeat(a).R()["IsAvailable"], "True");
        c.end(a);
        auto hb = Heartbeat(a);
        EXPECT_EQ(hb.status, 200) << hb.body;
        EXPECT_EQ(hb.R()["Error"], false);
        EXPECT_EQ(hb.R()["IsAvailable"], "AlreadySignin");
        EXPECT_FALSE(hb.R().value("Message", "").empty());
        for (const std::string& token : {a.token, std::string()}) {
            auto out = http_->Post("/ApisList/logOut", {{"UserId", a.id}, {"DeviceId", a.device}}, token);
            EXPECT_EQ(out.status, 200) << out.body;
            EXPECT_EQ(out.R()["Error"], false);
            EXPECT_FALSE(out.R().contains("DeletionGrant"));
        }
        EXPECT_EQ(
            http_->Get("/ApisList/checkSingIn?DeviceId=" + a.device, a.token).R()["IsAvailable"] == "True",
            false);
    }
    // A live session still cannot sign out someone else.
    Account live = SignUp("live"), other = SignUp("bystander");
    EXPECT_EQ(
        http_->Post("/ApisList/logOut", {{"UserId", other.id}, {"DeviceId", live.device}}, live.token).status,
        403);
}

// Sessions are cached far longer than a heartbeat interval. What ends one on this server ends it at once
// (the table above; here the one sign-in that ends another account's session), and what ends one elsewhere
// (the admin tool, another node) ends it once the server's watch of ended sessions has seen it (a poll of
// a quarter second).
TEST_P(AccountsTest, CachedSessionsEndAtOnceHereAndWithinAPollWhenEndedElsewhere) {
    Account a = SignUp("cached-a"), b = SignUp("cached-b");
    ASSERT_EQ(Heartbeat(a).R()["IsAvailable"], "True");
    ASSERT_EQ(Heartbeat(b).R()["IsAvailable"], "True");
    // Another account signing in on a's device ends a's session there.
    clock_->Advance(server().config().onlineWindowMs() + 1);
    ASSERT_EQ(SignIn(b.name, b.password, a.device).R()["Status"], 1);
    EXPECT_EQ(Heartbeat(a).R()["IsAvailable"], "AlreadySignin");

    Account c = SignUp("cached-c"), d = SignUp("cached-d");
    ASSERT_EQ(Heartbeat(c).R()["IsAvailable"], "True");
    ASSERT_EQ(Heartbeat(d).R()["IsAvailable"], "True");
    clock_->Advance(10 * 60 * 1000);  // sixty heartbeat intervals: still cached
    Store admin(OpenDatabase(DbUrl()), 1);
    std::ostringstream out, err;
    ASSERT_EQ(RunAdmin(admin, {"disable", "--id", c.id}, out, err), 0) << err.str();
    // The watch runs on its own thread in real time: give it a few of its polls.
    auto ended = Heartbeat(c);
    for (int i = 0; i < 100 && ended.R()["IsAvailable"] != "AlreadySignin"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = Heartbeat(c);
    }
    EXPECT_EQ(ended.R()["IsAvailable"], "AlreadySignin") << ended.body;
    EXPECT_EQ(ended.R()["Message"], "This account is disabled");
    EXPECT_EQ(Heartbeat(d).R()["IsAvailable"], "True");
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

// A bare value may be an id or a user name; when it is one account's id and another's name, the tool does
// nothing and asks which, and it always says which account it changed and how it found it.
TEST_P(AccountsTest, AdminSaysWhichAccountItMeans) {
    Account zed = SignUp("zed");
    Account named = SignUp(zed.id);  // a user whose name is zed's id
    Store admin(OpenDatabase(DbUrl()), 1);
    auto disabled = [&](const Account& a) { return server().store().UserById(std::stoll(a.id))->disabled; };
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;  // in the output, or in the error when the exit is not 0
        bool zedDisabled, namedDisabled;
    };
    const Case cases[] = {
        {{"disable", zed.id}, 2, "--id or --name", false, false},
        {{"disable", "--id", zed.id}, 0, "found by its id", true, false},
        {{"disable", "--name", zed.id}, 0, "found by its user name", true, true},
        {{"enable", "ZED"}, 0, "found by its user name", false, true},
        {{"enable", "--name", "nobody"}, 1, "no account", false, true},
        {{"enable", "--id", "abc"}, 2, "--id takes", false, true},
        {{"enable", "--id"}, 2, "usage", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::ostringstream out, err;
        EXPECT_EQ(RunAdmin(admin, c.args, out, err), c.exit) << err.str();
        EXPECT_NE((c.exit == 0 ? out : err).str().find(c.says), std::string::npos) << out.str() << err.str();
        EXPECT_EQ(disabled(zed), c.zedDisabled);
        EXPECT_EQ(disabled(named), c.namedDisabled);
    }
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
