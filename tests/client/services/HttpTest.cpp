// The HTTP layer and the server request helpers: what goes on the wire for each request shape, how
// outcomes are classified, cancellation with the owning task, the session token, and the pacing of virtual
// time while a request is in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/services/ScriptedServer.h"
#include "client/services/ServicesTestSupport.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/http/Http.h"
#include "services/Api.h"
#include "services/ApiList.h"

using namespace rv;
using rv::test::RecordedRequest;
using rv::test::ScriptedReply;
using rv::test::ScriptedServer;

namespace {

// Runs one request in a task owned by a component and keeps what came back.
struct Runner : Component {
    // Empty until the awaited operation completes, which is how the fixture's Await helpers know
    // that a request is done.
    std::optional<HttpResponse> result;
    Task Run(HttpOperation op) { result = co_await op; }
    // Needed beside Run because the Api helpers return an awaitable type of their own; both give a
    // result that fits HttpResponse.
    Task RunApi(ApiOperation op) { result = co_await op; }
};

// Members are destroyed in reverse order, so the application goes before the server it talks to.
// `runner` is a plain pointer to a component attached to a game object, and is not deleted here.
struct HttpFixture : ::testing::Test {
    ScriptedServer server{[](const RecordedRequest&) { return ScriptedReply{200, R"({"ok":true})"}; }};
    Application app{TestAppOptions("http")};
    Runner* runner = nullptr;
    void SetUp() override {
        runner = GameObject::Create("Runner")->AddComponent<Runner>();
        app.RunFrame();
    }
    HttpResponse Await(HttpOperation op) {
        // Must come before the start: a result left from an earlier request would end the wait at
        // once and be returned as the new one.
        runner->result.reset();
        runner->StartCoroutine(runner->Run(std::move(op)));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a timeout the caller gets a default HttpResponse and its own checks still run.
        EXPECT_TRUE(app.RunUntil([&] { return runner->result.has_value(); }, 30)) << "no completion";
        return runner->result.value_or(HttpResponse{});
    }
    HttpResponse AwaitApi(ApiOperation op) {
        runner->result.reset();
        runner->StartCoroutine(runner->RunApi(std::move(op)));
        EXPECT_TRUE(app.RunUntil([&] { return runner->result.has_value(); }, 30)) << "no completion";
        return runner->result.value_or(HttpResponse{});
    }
};

}  // namespace

// A space becomes %20 and a plus %2B, so neither depends on the form rule that reads '+' as a
// space. Letters, digits and the four marks - _ . ~ pass unchanged.
TEST(UrlEncoding, ValuesThatMeanSomethingInAUrlAreEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"a&b", "a%26b"},
        {"a#b", "a%23b"},
        {"1+1", "1%2B1"},
        {"two words", "two%20words"},
        {"x=y?z/", "x%3Dy%3Fz%2F"},
        {"keep-_.~", "keep-_.~"},
        {"\xC3\xA5\xC3\xA4\xC3\xB6", "%C3%A5%C3%A4%C3%B6"},  // UTF-8 bytes, each escaped
        {"", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
        // Decoding must give the input back, so the escaping loses nothing.
        EXPECT_EQ(test::UrlDecode(UrlEncode(c.in)), c.in) << c.in;
    }
}

// Parameter names are matched whole and without regard to case: Token is masked, tokens is not.
// Only the value is replaced, up to the next & or #, so the other parameters and the fragment stay
// readable in a log.
TEST(UrlEncoding, SecretsAreLeftOutOfLoggedAddresses) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://g.example/1/picture?type=large&access_token=abc123",
         "https://g.example/1/picture?type=large&access_token=***"},
        {"https://h/x?Token=t&a=1#frag", "https://h/x?Token=***&a=1#frag"},
        {"https://h/x?password=p", "https://h/x?password=***"},
        {"https://h/x?tokens=visible", "https://h/x?tokens=visible"},
        {"https://h/no-query", "https://h/no-query"},
    };
    for (auto& c : cases)
        EXPECT_EQ(RedactUrl(c.in), c.out) << c.in;
}

TEST(ApiListTest, AddressesAreBuiltFromTheServerAddress) {
    // The trailing slash is dropped on storing, so that the paths joined to the address do not
    // begin with two.
    ASSERT_TRUE(ApiList::SetServerAddress("https://games.example:8443/"));
    EXPECT_EQ(ApiList::ServerAddress, "https://games.example:8443");
    EXPECT_EQ(ApiList::CheckSignIn, "https://games.example:8443/ApisList/checkSingIn");
    EXPECT_EQ(ApiList::GetProfile + "17", "https://games.example:8443/v2/users/17");
    EXPECT_EQ(ApiList::GetOpponentInfo + "17" + "/", "https://games.example:8443/v2/users/17/");
    // GetUser has no slash at its end, unlike GetProfile and GetOpponentInfo above, so the
    // caller's suffix has to bring one.
    EXPECT_EQ(ApiList::GetUser + "/17/reward", "https://games.example:8443/v2/users/17/reward");
    EXPECT_EQ(ApiList::DeleteUser("17"), "https://games.example:8443/v2/users/17");
    EXPECT_EQ(ApiList::SetAppleUserNameBeforeSignIn("/v2/pending/ab"),
              "https://games.example:8443/v2/pending/ab");
    // Query escapes the value only; the "?username=" before it is written by the caller and must
    // stay as it is.
    EXPECT_EQ(ApiList::CheckUsername + "?username=" + ApiList::Query("a b&c"),
              "https://games.example:8443/v2/users?username=a%20b%26c");
    EXPECT_TRUE(ApiList::IsOwnServer("https://games.example:8443/v2/settings"));
    // Port 84430 begins with the text of port 8443, so a bare prefix comparison would take this
    // for our server. The match has to end where the address ends.
    EXPECT_FALSE(ApiList::IsOwnServer("https://games.example:84430/v2/settings"));
    EXPECT_FALSE(ApiList::IsOwnServer("https://graph.example/1/picture"));

    // Anything but one http(s) base address is refused and changes nothing.
    for (const char* bad :
         {"ftp://x", "games.example", "http://", "http://a b", "http://h/?q=1", "http://u@h"})
        EXPECT_FALSE(ApiList::SetServerAddress(bad)) << bad;
    // After six refusals the address accepted at the top is still in place.
    EXPECT_EQ(ApiList::ServerAddress, "https://games.example:8443");
    // The addresses are static and outlive the test, so the default is put back for those that
    // follow.
    ApiList::SetServerAddress(ApiList::DefaultServerAddress);
}

// Each step adds a source that outranks the one before: with nothing set the default holds, a
// stored setting replaces it, and a flag beats the stored setting.
TEST(ApiListTest, TheAddressComesFromTheFlagThenTheStoredSettingThenTheDefault) {
    Application app{TestAppOptions("apilist")};
    ApiList::Configure();
    EXPECT_EQ(ApiList::ServerAddress, ApiList::DefaultServerAddress);
    app.prefs().SetString(ApiList::ServerAddressKey, "http://stored.example:9000");
    ApiList::Configure();
    EXPECT_EQ(ApiList::ServerAddress, "http://stored.example:9000");
    ApiList::Configure("https://flag.example");
    EXPECT_EQ(ApiList::ServerAddress, "https://flag.example");
    // An unusable flag falls back to the stored value.
    ApiList::Configure("not a url");
    EXPECT_EQ(ApiList::ServerAddress, "http://stored.example:9000");
    // With no setting of its own the privacy page follows the server address; the stored address
    // set next replaces it whole.
    EXPECT_EQ(ApiList::PrivacyPolicy, "http://stored.example:9000/privacy");
    app.prefs().SetString(ApiList::PrivacyPolicyKey, "https://ruvak.example/privacy.html");
    ApiList::Configure();
    EXPECT_EQ(ApiList::PrivacyPolicy, "https://ruvak.example/privacy.html");
    ApiList::SetServerAddress(ApiList::DefaultServerAddress);
}

TEST_F(HttpFixture, EachRequestShapeGoesOnTheWireAsItShould) {
    HttpForm form;
    // The name holds the characters that separate or encode form fields, so an unescaped '&' would
    // split it in two and a bare '+' would come back as a space.
    form.AddField("Username", "a&b #c+d e");
    form.AddField("Count", 5);
    Await(Http::Post(server.Url() + "/form", form));
    RecordedRequest post = server.Last();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.Header("content-type"), "application/x-www-form-urlencoded");
    auto fields = test::ParseForm(post.body);
    EXPECT_EQ(fields["Username"], "a&b #c+d e");
    EXPECT_EQ(fields["Count"], "5");
    // An "Expect: 100-continue" header would have the client hold the body back for an interim
    // reply, so none may be sent.
    EXPECT_EQ(post.Header("expect"), "");

    HttpForm multipart;
    multipart.AddField("UserId", "7");
    // Adding binary data is what turns the form into multipart. The length of 4 is given because
    // the third byte is zero, where a string built from the literal alone would stop.
    multipart.AddBinaryData("Picture", std::string("\xFF\xD8\x00\x01", 4), "Picture.jpg", "image/jpeg");
    Await(Http::Post(server.Url() + "/multi", multipart));
    RecordedRequest multi = server.Last();
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // boundary text open.
    EXPECT_EQ(multi.Header("content-type").rfind("multipart/form-data; boundary=", 0), 0u)
        << multi.Header("content-type");
    // In a multipart body a blank line separates a part's headers from its value, hence the
    // doubled line break before the 7.
    EXPECT_NE(multi.body.find("name=\"UserId\"\r\n\r\n7\r\n"), std::string::npos);
    EXPECT_NE(multi.body.find("name=\"Picture\"; filename=\"Picture.jpg\""), std::string::npos);
    EXPECT_NE(multi.body.find("Content-Type: image/jpeg"), std::string::npos);
    EXPECT_NE(multi.body.find(std::string("\xFF\xD8\x00\x01", 4)), std::string::npos);

    Await(Http::PostEmpty(server.Url() + "/v2/rooms/3"));
    EXPECT_EQ(server.Last().method, "POST");
    // PostEmpty does not send a body of length zero but a single zero byte, the same body that the
    // reward start sends.
    EXPECT_EQ(server.Last().body, std::string(1, '\0'));

    Await(Http::PutText(server.Url() + "/block", "block"));
    EXPECT_EQ(server.Last().method, "PUT");
    EXPECT_EQ(server.Last().body, "block");

    Await(Http::PutJson(server.Url() + "/nick", R"({"user":{"nickname":"Ann"}})"));
    EXPECT_EQ(server.Last().method, "PUT");
    EXPECT_EQ(server.Last().Header("content-type"), "application/json");
    EXPECT_EQ(server.Last().body, R"({"user":{"nickname":"Ann"}})");

    Await(Http::Delete(server.Url() + "/v2/users/9"));
    EXPECT_EQ(server.Last().method, "DELETE");
    EXPECT_EQ(server.Last().body, "");

    Await(Http::Get(server.Url() + "/v2/users?username=" + UrlEncode("x&y")));
    EXPECT_EQ(server.Last().method, "GET");
    EXPECT_EQ(server.Last().target, "/v2/users?username=x%26y");
    // A completed request must also leave the count of active transfers, or the layer would go on
    // looking busy.
    EXPECT_EQ(Http::ActiveTransfers(), 0u);
}

// An HTTP error keeps its status and body, so a caller can still read the server's message. A
// dropped connection has neither: the status is 0 even though the script names 200.
TEST_F(HttpFixture, OutcomesAreClassifiedByTransportAndStatus) {
    struct Case {
        const char* what;
        ScriptedReply reply;
        HttpResponse::Result result;
        long status;
        std::string body;
    } cases[] = {
        {"success", {200, "hello"}, HttpResponse::Result::Success, 200, "hello"},
        {"no content is still a success", {204, ""}, HttpResponse::Result::Success, 204, ""},
        {"server error",
         {500, R"({"Response":{"Error":true}})"},
         HttpResponse::Result::ProtocolError,
         500,
         R"({"Response":{"Error":true}})"},
        {"not found", {404, "nope"}, HttpResponse::Result::ProtocolError, 404, "nope"},
        {"dropped connection", {200, "", "text/plain", true}, HttpResponse::Result::ConnectionError, 0, ""},
    };
    for (auto& c : cases) {
        server.ReplyWith(c.reply);
        HttpResponse r = Await(Http::Get(server.Url() + "/x"));
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, c.body) << c.what;
        EXPECT_EQ(r.Succeeded(), c.result == HttpResponse::Result::Success) << c.what;
        // The error text is filled in exactly when the result is not Success, so either can be
        // used to detect a failure.
        EXPECT_EQ(r.error.empty(), c.result == HttpResponse::Result::Success) << c.what;
    }
    // Nobody listening: a connection error. Only http and https are spoken.
    int port;
    {
        // Started only to obtain a port number. The block's end destroys the server, so the port
        // is copied out first and then has no listener.
        ScriptedServer gone;
        port = gone.port();
    }
    EXPECT_EQ(Await(Http::Get("http://127.0.0.1:" + std::to_string(port) + "/")).result,
              HttpResponse::Result::ConnectionError);
    // Any other scheme fails like an unreachable host, and the local file is not read.
    EXPECT_EQ(Await(Http::Get("file:///etc/hostname")).result, HttpResponse::Result::ConnectionError);
}

TEST_F(HttpFixture, AnImageDownloadGivesAPictureOnlyForAnImage) {
    // The sides differ so that swapped width and height would be noticed.
    Bitmap bmp(16, 9, 0xFF336699u);
    std::string png = ImageCodec::EncodePng(bmp);
    ASSERT_FALSE(png.empty());
    server.ReplyWith({200, png, "image/png"});
    HttpResponse r = Await(Http::GetImage(server.Url() + "/pic.png"));
    ASSERT_TRUE(r.picture);
    EXPECT_EQ(r.picture->width(), 16);
    EXPECT_EQ(r.picture->height(), 9);

    server.ReplyWith({200, "<html>not a picture</html>", "text/html"});
    r = Await(Http::GetImage(server.Url() + "/pic.png"));
    // The transfer worked, so the request succeeds although there is no picture. Callers have to
    // test the picture itself and not just Succeeded.
    EXPECT_TRUE(r.Succeeded());
    EXPECT_FALSE(r.picture);
}

TEST_F(HttpFixture, DestroyingTheOwnerCancelsTheTransferAndNothingOfTheTaskRunsAgain) {
    // Shared with the server thread, which may still be looking at it after this test's body has ended.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The handler holds its reply until the test lets go, which keeps the transfer open for as
    // long as the checks need. Its copy of the shared pointer keeps the flag alive.
    server.SetHandler([release](const RecordedRequest&) {
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ScriptedReply{200, "late"};
    });
    runner->StartCoroutine(runner->Run(Http::Get(server.Url() + "/slow")));
    // Waiting until the server has the request makes sure that a transfer really in flight is
    // cancelled, not one still to be started.
    app.RunUntil([&] { return server.Count() == 1; }, 5);
    EXPECT_EQ(Http::ActiveTransfers(), 1u);
    EXPECT_TRUE(app.net().Busy());
    GameObject::Destroy(runner->gameObject());
    // The checks come after a full frame, by which time the destruction has taken its task and the
    // transfer with it. The server is still holding its reply, so the count can drop only through
    // cancellation.
    app.RunFrame();
    EXPECT_EQ(Http::ActiveTransfers(), 0u);
    EXPECT_FALSE(app.net().Busy());
    *release = true;
    // The reply was released just before this. A task that resumed now would write its result into
    // the destroyed Runner.
    app.RunFor(1);  // nothing resumes a destroyed task
}

TEST_F(HttpFixture, VirtualTimeDoesNotRunAheadOfARequestInFlight) {
    static constexpr int kDelayMs = 150;
    // The delay is in real time, on the server's side, so the client has nothing to do but wait
    // for it.
    server.SetHandler([](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
        return ScriptedReply{200, "ok"};
    });
    // A long timer elsewhere would let an unpaced virtual clock jump straight to it.
    struct Sleeper : Component {
        bool woke = false;
        Task Sleep() {
            co_await WaitForSeconds(30);
            woke = true;
        }
    };
    auto* sleeper = GameObject::Create("Sleeper")->AddComponent<Sleeper>();
    sleeper->StartCoroutine(sleeper->Sleep());
    double virtualStart = app.time();
    int64_t realStart = Clock::RealNowUs();
    HttpResponse r = Await(Http::Get(server.Url() + "/slow"));
    double virtualSpent = app.time() - virtualStart;
    // RealNowUs counts microseconds, while app.time() is in seconds.
    double realSpent = double(Clock::RealNowUs() - realStart) / 1e6;
    EXPECT_TRUE(r.Succeeded());
    // The sleeper is due after 30 virtual seconds, so it would have woken had the clock jumped to
    // its timer.
    EXPECT_FALSE(sleeper->woke);
    // Virtual time kept up with the network (it may lead by its small allowance and one frame), but no more.
    EXPECT_LE(virtualSpent, realSpent + 0.1 + 0.02);
    // Confirms that the server's delay took place; with an instant reply the limit above would
    // prove little.
    EXPECT_GE(realSpent, kDelayMs / 1000.0);
}

TEST_F(HttpFixture, OurServerGetsTheSessionTokenOtherHostsNever) {
    ScriptedServer other;
    // Makes `server` our own server for this test. `other` stays a foreign host, although both are
    // scripted servers of the same kind.
    ApiList::SetServerAddress(server.Url());
    ApiSession::SetToken("secret-token");
    AwaitApi(Api::Get(ApiList::GetSettings));
    EXPECT_EQ(server.Last().Header("authorization"), "Bearer secret-token");
    AwaitApi(Api::GetImage(other.Url() + "/1/picture"));
    EXPECT_EQ(other.Last().Header("authorization"), "");
    // Without a session nothing is sent.
    ApiSession::Clear();
    // The same call as the first one, so the missing header can come only from the cleared
    // session.
    AwaitApi(Api::Get(ApiList::GetSettings));
    EXPECT_EQ(server.Last().Header("authorization"), "");

    // A sign-in reply's token becomes the session; replies of other hosts are not trusted with that.
    other.ReplyWith({200, R"({"Response":{"Error":false,"Status":1,"SessionToken":"forged"}})"});
    AwaitApi(Api::Get(other.Url() + "/x"));
    EXPECT_EQ(ApiSession::Token(), "");
    server.ReplyWith({200, R"({"Response":{"Error":false,"Status":1,"UserId":"4","SessionToken":"fresh"}})"});
    AwaitApi(Api::Post(ApiList::SignIn, HttpForm{}));
    EXPECT_EQ(ApiSession::Token(), "fresh");
    // The new token is also written to the preferences, not just kept in memory.
    EXPECT_EQ(app.prefs().GetString(ApiSession::TokenKey), "fresh");
    // Session and server address are static, so both are put back; otherwise later tests would
    // send this token or call a server that is gone.
    ApiSession::Clear();
    ApiList::SetServerAddress(ApiList::DefaultServerAddress);
}
