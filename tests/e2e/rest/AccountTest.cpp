// The client's REST layer against a real ruvak-server (in-process, ephemeral loopback port, temporary
// SQLite database, manual server clock): sign-up and sign-in, the own and other users' profiles, a profile
// update with a picture, the presence heartbeat up to a sign-in elsewhere, sign-out, account deletion and a
// disabled account. The client side runs through its real classes on a headless application in virtual
// time, which the HTTP layer holds back while requests are in flight.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "client/services/ServiceProbe.h"
#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/http/Http.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "server/Admin.h"
#include "server/Server.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "services/Api.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/NetworkHelper.h"
#include "services/SocialLogin.h"

using namespace rv;
using nlohmann::json;

namespace {

// The generator is seeded once per process and then carries on, so each fixture gets a different
// name. A remainder of 16 picks one hex digit, and 12 digits name a directory.
std::string RandomHex(int n) {
    static std::mt19937_64 rng{std::random_device{}()};
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "0123456789abcdef"[rng() % 16];
    return s;
}

// Runs requests and the client's account flows as tasks. The sign-in and sign-up steps here are the
// requests and state changes that the sign-in screens make.
struct Client : Component {
    // Empty while a request is running. Send and SendApi clear it, start the task and run frames
    // until it is filled.
    std::optional<HttpResponse> last;
    // The operation is taken by value so that it lives in the coroutine's frame for as long as the
    // request is awaited.
    Task Run(HttpOperation op) { last = co_await op; }
    Task RunApi(ApiOperation op) { last = co_await op; }

    std::optional<int> status;
    // Name and password are copies, because the coroutine goes on after the call that started it
    // has returned. Only status 1 changes the global state; any other answer is just recorded for
    // the test.
    Task SignUp(std::string name, std::string password) {
        HttpForm f;
        f.AddField("Username", name);
        f.AddField("Email", name + "@example.com");
        f.AddField("Password", password);
        f.AddField("DeviceId", Global::UniqueIdentifier);
        HttpResponse r = co_await Api::Post(ApiList::SignUp, f);
        const Api::Json reply = Api::ParseObject(r.body);
        const Api::Json& env = Api::Envelope(reply);
        // Nothing is awaited from here to the end, so a test that polls for the status between
        // frames also finds the profile and the login flag set.
        status = Api::RequireInt(env, "Status");
        if (*status == 1) {
            // The user id is stored before the login flag goes up, so whatever starts on the login
            // finds it there.
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            Global::MyProfile->userName = name;
            Global::SetIsLoggedIn(true);
        }
    }
    Task SignIn(std::string name, std::string password) {
        HttpForm f;
        f.AddField("Username", name);
        f.AddField("Password", password);
        f.AddField("DeviceId", Global::UniqueIdentifier);
        // Set before the request is sent, unlike in SignUp, so the name stays in the profile even
        // when the sign-in is refused.
        Global::MyProfile->userName = name;
        HttpResponse r = co_await Api::Post(ApiList::SignIn, f);
        const Api::Json reply = Api::ParseObject(r.body);
        const Api::Json& env = Api::Envelope(reply);
        status = Api::RequireInt(env, "Status");
        if (*status == 1) {
            Global::MyProfile->userId = Api::RequireText(env, "UserId");
            Global::SetIsLoggedIn(true);
        }
    }
};

struct RestE2E : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ruvak-rest-" + RandomHex(12));
    // The server's time moves only when a test advances it. The server shares this object, so a
    // test can let minutes pass for the server without waiting for them.
    std::shared_ptr<server::ManualClock> serverClock = std::make_shared<server::ManualClock>();
    std::unique_ptr<server::Server> srv;
    std::unique_ptr<Application> app;
    std::unique_ptr<TestDriver> driver;
    // Its callbacks feed the counters below, which is how the tests see service events that leave
    // no other trace.
    test::ServiceProbe probe;
    Global* global = nullptr;
    NetworkHelper* helper = nullptr;
    Client* client = nullptr;
    int loginShown = 0, returned = 0, heartbeats = 0;

    // The server starts first, because the client needs its port. Both keep their files under the
    // one temporary directory, the client in a folder of its own.
    void SetUp() override {
        std::filesystem::create_directories(dir / "client");
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);  // as the server makes it
        server::SetLogLevel(server::LogLevel::Warn);
        server::ServerConfig cfg;
        cfg.listenHost = "127.0.0.1";
        cfg.listenPort = 0;
        cfg.db = "sqlite:" + (dir / "ruvak.sqlite").string();
        cfg.dataDir = dir.string();
        cfg.threads = 2;
        cfg.passwordCost = server::PasswordCost::Minimum;
        // One hour, 3,600,000 ms, is far longer than the minute and a half that a test moves the
        // server's clock.
        cfg.presenceFlushMs = 3600 * 1000;
        srv = std::make_unique<server::Server>(cfg, serverClock);
        srv->Start();
        // The registration outlasts a single test while SetUp runs for each of them, so a static
        // flag keeps it to once per process.
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterApiScreens();
        }
        StartClient();
    }

    // Serves the first start as well as a restart within a test. The global client state is reset,
    // but the configuration folder is the same as before, so what the client saved on the device
    // is found again while the server keeps running.
    void StartClient() {
        SocialLogin::Reset();
        Global::MyProfile = std::make_shared<ProfileInfo>();
        AppOptions o;
        o.headless = true;
        o.virtualTime = true;
        o.configDir = (dir / "client").string();
        app = std::make_unique<Application>(o);
        driver = std::make_unique<TestDriver>(*app);
        // Port 0 in the configuration means that the system chose the port, so it can be read only
        // from the started server.
        ApiList::SetServerAddress("http://127.0.0.1:" + std::to_string(srv->port()));
        // The client switches between these scenes by name. Each is reduced to a root object whose
        // anchors run from 0 to 1 with no size offset, so it fills the whole screen, plus the
        // component behind the back buttons.
        for (const char* scene : {"Start", "UIs", "Scene1", "SinglePlayer"}) {
            app->RegisterScene(scene, [] {
                GameObject* root = GameObject::Create("UIRoot");
                root->rect().anchorMin = {0, 0};
                root->rect().anchorMax = {1, 1};
                root->rect().sizeDelta = {0, 0};
                root->AddComponent<BackButtonsFunctionality>();
            });
        }
        app->LoadScene("Start");
        global = GameObject::Create("Global")->AddComponent<Global>();
        helper = GameObject::Create("NetworkHelper")->AddComponent<NetworkHelper>();
        client = GameObject::Create("Client")->AddComponent<Client>();
        // The tests keep using this pointer after the client has changed scenes, so the object
        // must outlive the scene it was created in.
        GameObject::DontDestroyOnLoad(client->gameObject());
        probe.onShowLoginUI = [this] { ++loginShown; };
        probe.onCallReturnFunc = [this] { ++returned; };
        probe.onGotAPIResponse = [this] { ++heartbeats; };
        probe.InstallOn(global);
        probe.InstallOn(helper);
        app->RunFrame();
    }

    // The driver refers to the application and therefore goes first. Afterwards global, helper and
    // client point to objects of an application that is gone, and may not be used until
    // StartClient has set them again.
    void StopClient() {
        Global::SetIsLoggedIn(false);
        driver.reset();
        app.reset();
    }

    // The client ends while its server is still there. The address is global state and is put back
    // for later tests. Deleting with an error code means that a file which cannot be removed does
    // not throw.
    void TearDown() override {
        StopClient();
        ApiList::SetServerAddress(ApiList::DefaultServerAddress);
        srv->Stop();
        srv.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    bool RunUntil(const std::function<bool()>& cond, double seconds = 30) {
        return app->RunUntil(cond, seconds);
    }

    // Sends a plain HTTP request without the client's session, which is how the tests play another
    // device. If no answer comes in time the expectation fails and the caller gets an empty
    // response, so a test can go on to its own checks.
    HttpResponse Send(HttpOperation op) {
        client->last.reset();
        client->StartCoroutine(client->Run(std::move(op)));
        EXPECT_TRUE(RunUntil([&] { return client->last.has_value(); }));
        return client->last.value_or(HttpResponse{});
    }
    // The same wait for a request through the client's own Api layer, as the game itself sends it.
    HttpResponse SendApi(ApiOperation op) {
        client->last.reset();
        client->StartCoroutine(client->RunApi(std::move(op)));
        EXPECT_TRUE(RunUntil([&] { return client->last.has_value(); }));
        return client->last.value_or(HttpResponse{});
    }
    // Parsing with exceptions turned off makes a broken body a value that is not an object. That
    // case and a missing "Response" both give a null json, so callers can test the result with
    // is_object.
    static json Response(const HttpResponse& r) {
        json j = json::parse(r.body, nullptr, false);
        return j.is_object() && j.contains("Response") ? j["Response"] : json();
    }

    // Returns the server's status, or -1 when none arrived in time. The default password is the
    // same as in ClientSignIn, so tests that do not care about it can leave it out.
    int ClientSignUp(const std::string& name, const std::string& password = "pw-secret-1") {
        client->status.reset();
        client->StartCoroutine(client->SignUp(name, password));
        EXPECT_TRUE(RunUntil([&] { return client->status.has_value(); }));
        return client->status.value_or(-1);
    }
    int ClientSignIn(const std::string& name, const std::string& password = "pw-secret-1") {
        client->status.reset();
        client->StartCoroutine(client->SignIn(name, password));
        EXPECT_TRUE(RunUntil([&] { return client->status.has_value(); }));
        return client->status.value_or(-1);
    }
    // The profile is loaded by the client itself after the login. Waiting for it here keeps the
    // tests from reading fields that the load has yet to fill.
    void SignUpAndLoad(const std::string& name) {
        ASSERT_EQ(ClientSignUp(name), 1);
        ASSERT_TRUE(RunUntil([&] { return global->IsFinishLoad == 2; })) << "own profile did not load";
    }

    // Another device, talking to the server on its own (no session of this client).
    struct Other {
        std::string id, token;
    };
    // Goes through Http rather than Api, so the client's own profile and login state stay as they
    // are. The token is returned because requests made for this user have to carry it by hand.
    Other OtherDeviceSignUp(const std::string& name, const std::string& device) {
        HttpForm f;
        f.AddField("Username", name);
        f.AddField("Email", name + "@example.com");
        f.AddField("Password", "pw-other-1");
        f.AddField("DeviceId", device);
        json r = Response(Send(Http::Post(ApiList::SignUp, f)));
        EXPECT_EQ(r.value("Status", -1), 1) << r.dump();
        return {r.value("UserId", ""), r.value("SessionToken", "")};
    }
    json OtherDeviceSignIn(const std::string& name, const std::string& password, const std::string& device) {
        HttpForm f;
        f.AddField("Username", name);
        f.AddField("Password", password);
        f.AddField("DeviceId", device);
        return Response(Send(Http::Post(ApiList::SignIn, f)));
    }
    // An empty text stands for "no message on screen", so tests can both wait for a message and
    // check that there was none.
    std::string ErrorText() const {
        return ApiErrorUI::IsShown() ? ApiErrorUI::instance->messageText->text() : std::string();
    }
};

}  // namespace

// Covers a first start, a sign-up and a second start on the same device. The server runs through
// all of it; only the client is torn down and built again.
TEST_F(RestE2E, SignUpLoadsTheOwnProfileAndTheSessionOutlivesARestart) {
    HttpResponse settings = SendApi(Api::Get(ApiList::GetSettings));
    json s = json::parse(settings.body);
    EXPECT_EQ(s["Error"], false);
    EXPECT_EQ(Api::IntOf(s["AutoKickTimeout"]), 45);

    SignUpAndLoad("ann");
    const ProfilePtr me = Global::MyProfile;
    EXPECT_TRUE(Global::IsLoggedIn());
    EXPECT_FALSE(me->userId.empty());
    EXPECT_EQ(me->userName, "ann");
    EXPECT_EQ(me->name, "ann");  // a new account is named after its user name
    EXPECT_EQ(me->fbId, "0");
    EXPECT_EQ(me->pictureIndex, 0);
    EXPECT_EQ(me->picture, global->defaultPic);
    // The own collection is present but empty. For another user it is not set at all, and the two
    // must not be confused.
    ASSERT_TRUE(me->GoldCards);
    EXPECT_TRUE(me->GoldCards->empty());
    EXPECT_EQ(me->currentLevel, 1);
    EXPECT_TRUE(global->HeartbeatRunning());
    EXPECT_EQ(ApiSession::Token().size(), 64u);
    // One answer could come from the login alone; the second shows that the heartbeat repeats.
    EXPECT_TRUE(RunUntil([&] { return heartbeats >= 2; }, 15));

    // The next start finds the session through the device check, with the token kept on the device.
    const std::string userId = me->userId, device = Global::UniqueIdentifier;
    StopClient();
    StartClient();
    EXPECT_EQ(Global::UniqueIdentifier, device);
    // A restart does not log in by itself. The device check below only reports that a session is
    // available and whose it is.
    EXPECT_FALSE(Global::IsLoggedIn());
    json check = Response(SendApi(Api::Get(ApiList::CheckSignIn + "?DeviceId=" + ApiList::Query(device))));
    EXPECT_EQ(check["Error"], false);
    EXPECT_EQ(check["IsAvailable"], "True");
    EXPECT_EQ(check["UserId"], userId);
}

TEST_F(RestE2E, AProfileUpdateWithAPictureIsStoredAndComesBack) {
    SignUpAndLoad("ann");
    ProfilePtr me = Global::MyProfile;
    me->name = "";
    // The characters &, #, + and = have a meaning in form data, so the text comes back whole only
    // if it was escaped on the way out and decoded once on arrival.
    me->bio = "Hej & bonjour #1 + 2 = 3";
    me->pictureIndex = 3;
    // Width and height differ, so a returned picture with the two swapped, or one of the built-in
    // avatars, would be noticed below.
    auto bmp = std::make_shared<Bitmap>(48, 40, 0xFF3366CCu);
    me->picture = std::make_shared<Sprite>("chosen", bmp);
    // With false the update reports its result in the message window, which is what the test waits
    // for. The later update passes true and shows nothing.
    global->CallUpdateProfileEvent(me, false);
    ASSERT_TRUE(RunUntil([&] { return !ErrorText().empty(); }));
    EXPECT_EQ(ErrorText(), "Profile successfully Updated");

    // The local values are spoilt first, so what is checked afterwards can only have come from the
    // server.
    me->picture = nullptr;
    me->bio = "stale";
    bool done = false;
    global->CallFetchProfileEvent(me, [&](const ProfilePtr&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(me->bio, "Hej & bonjour #1 + 2 = 3");
    EXPECT_EQ(me->name, "ann");  // an empty display name sends the user name
    EXPECT_EQ(me->pictureIndex, 3);
    ASSERT_TRUE(me->picture);
    EXPECT_EQ(me->picture->width(), 48);
    EXPECT_EQ(me->picture->height(), 40);

    // Back to an avatar: the picture follows at once, without a download.
    me->pictureIndex = 2;
    global->CallUpdateProfileEvent(me, true);
    // The silent update shows nothing; let it reach the server before reading the profile back.
    ASSERT_TRUE(RunUntil([&] { return Http::ActiveTransfers() == 0; }));
    done = false;
    global->CallFetchProfileEvent(me, [&](const ProfilePtr&) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    // The new index must have replaced the uploaded picture on the server too, or the fetch would
    // bring back index 3.
    EXPECT_EQ(me->pictureIndex, 2);
    EXPECT_EQ(me->picture, global->girlAvatar);
}

// A real JPEG (noise, encoded by the game's own image codec) grown to exactly `size` bytes with comment
// segments after its start marker: still a JPEG that any decoder reads.
static std::string JpegOfSize(size_t size) {
    Bitmap noise(420, 420);
    // The shifts and XORs below turn each value into the next one, so the fixed start gives the
    // same picture every time. The start must not be 0, since 0 would yield 0 for ever.
    uint32_t x = 2463534242u;
    for (uint32_t& px : noise.pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        px = x | 0xFF000000u;
    }
    std::string jpeg = ImageCodec::EncodeJpeg(noise, 95);
    // A comment segment takes at least 4 bytes, 2 for its marker and 2 for its length, so the
    // encoded picture has to leave more room than that.
    EXPECT_LT(jpeg.size() + 4, size);
    std::string pad;
    for (size_t need = size - jpeg.size(); need > 0;) {
        // The length field holds at most 65535 and counts its own 2 bytes, which leaves 65533 of
        // filling. With marker and length the largest segment is 65537 bytes.
        size_t segment = std::min<size_t>(need, 4 + 65533);
        // A rest of 1 to 3 bytes could not hold another segment. With 65539 bytes needed, a full
        // segment would leave 2; giving up 4 makes it 65533 and leaves 6, which is a segment with
        // 2 bytes of filling.
        if (need - segment > 0 && need - segment < 4) segment -= 4;  // room for one more segment
        size_t length = segment - 2;                                 // the length field counts itself
        // The length is written with the high byte first, so 65535 becomes FF FF and 4 becomes 00
        // 04.
        pad += std::string{'\xFF', '\xFE', char(length >> 8), char(length & 0xFF)};
        pad += std::string(segment - 4, 'r');
        need -= segment;
    }
    return jpeg.substr(0, 2) + pad + jpeg.substr(2);
}

// Pictures up to the limit (4 MiB) are taken, whatever the body limit of other requests; one byte more is
// refused in the envelope. Sent as the game sends a body: with a Content-Length (and, from 1 MiB, curl's
// "Expect: 100-continue", which the server answers only once the route's limit allows the body).
TEST_F(RestE2E, ProfilePicturesUpToTheLimitAreTakenAndOneByteMoreIsRefused) {
    SignUpAndLoad("ann");
    const std::string me = Global::MyProfile->userId;
    const size_t limit = srv->config().maxPictureBytes;
    // 4 x 1,048,576 = 4,194,304 bytes. The cases are worked out from the configured limit, and
    // this check ties them to the size that the game counts on.
    ASSERT_EQ(limit, size_t(4) << 20);
    struct Case {
        const char* what;
        size_t size;
        long status;
    };
    // The last two cases fail for different reasons with the same status. One byte too many still
    // fits into the body the route allows and is refused as a picture, while 70 KiB more is too
    // large for the request as a whole.
    const Case cases[] = {
        {"a 1 MiB picture", size_t(1) << 20, 200},
        {"a picture at the limit", limit, 200},
        {"one byte over the limit", limit + 1, 413},
        {"a request over the route's body limit", limit + 70 * 1024, 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string jpeg = JpegOfSize(c.size);
        ASSERT_EQ(jpeg.size(), c.size);
        ASSERT_TRUE(ImageCodec::Decode(jpeg)) << "not a JPEG any more";
        const std::string boundary = "----ruvak" + std::to_string(c.size);
        std::string body;
        // The multipart body is put together by hand so that the picture goes out byte for byte.
        // Each part opens with two dashes and the boundary, and the last boundary is followed by
        // two more dashes.
        for (auto [name, value] : {std::pair<std::string, std::string>{"UserId", me}, {"PictureIndex", "0"}})
            body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
                    value + "\r\n";
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"Picture\"; filename=\"me.jpg\"\r\nContent-Type: "
                "image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
        HttpRequest rq;
        rq.method = HttpRequest::Method::Post;
        rq.url = ApiList::PostProfile;
        rq.body = std::move(body);
        rq.contentType = "multipart/form-data; boundary=" + boundary;
        HttpResponse r = SendApi(Api::Send(std::move(rq)));
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 300);
        json reply = Response(r);
        ASSERT_TRUE(reply.is_object()) << "not in the envelope: " << r.body.substr(0, 300);
        // The flag in the envelope must agree with the HTTP status: true for the refusals and
        // false for a 200.
        EXPECT_EQ(reply["Error"], c.status != 200);
        if (c.status != 200) {
            EXPECT_FALSE(reply.value("Message", "").empty());
            continue;
        }
        // The reply names the address of the stored picture. Fetching it and comparing all bytes
        // shows that the server keeps the upload as it is, without encoding it anew.
        HttpResponse back = SendApi(Api::Get(reply.value("Picture", "")));
        EXPECT_EQ(back.status, 200);
        // Compared inside EXPECT_TRUE, so a failure does not print two pictures of several
        // megabytes.
        EXPECT_TRUE(back.body == jpeg) << "the stored picture differs";
    }
}

TEST_F(RestE2E, AnOtherUsersProfileShowsWhatThatUserChose) {
    Other bob = OtherDeviceSignUp("bob", "device-of-bob");
    HttpRequest update;
    update.method = HttpRequest::Method::Post;
    update.url = ApiList::PostProfile;
    update.hasForm = true;
    update.form.AddField("UserId", bob.id);
    update.form.AddField("Name", "Bobby");
    update.form.AddField("Bio", "I deal, you cut");
    update.form.AddField("PictureIndex", 1);
    // Bob's own token authorises the change. It is added by hand because plain Http requests carry
    // no session.
    update.headers.emplace_back("Authorization", "Bearer " + bob.token);
    ASSERT_EQ(Send(Http::Send(update)).status, 200);

    SignUpAndLoad("ann");
    // Only the id is filled in, so every other field checked below must have come with the fetch.
    auto seat = std::make_shared<ProfileInfo>();
    seat->userId = bob.id;
    std::vector<ProfilePtr> done;
    global->CallFetchOpponentProfile(
        seat, [&](const ProfilePtr& p) { done.push_back(p); }, true);
    ASSERT_TRUE(RunUntil([&] { return !done.empty(); }));
    // The fetch fills the very object it was given and hands that same object to the callback.
    EXPECT_EQ(done[0], seat);
    EXPECT_EQ(seat->userName, "bob");
    EXPECT_EQ(seat->name, "Bobby");
    EXPECT_EQ(seat->bio, "I deal, you cut");
    EXPECT_EQ(seat->pictureIndex, 1);
    // Index 1 selects a built-in avatar, so no picture is uploaded or downloaded for Bob.
    EXPECT_EQ(seat->picture, global->boyAvatar);
    EXPECT_FALSE(seat->GoldCards);  // another user's collection is not ours to see
    EXPECT_EQ(returned, 1);

    // A user that does not exist: the fetch ends silently.
    auto ghost = std::make_shared<ProfileInfo>();
    ghost->userId = "987654";
    done.clear();
    global->CallFetchOpponentProfile(
        ghost, [&](const ProfilePtr& p) { done.push_back(p); }, true);
    // There is no event to wait for when nothing is supposed to happen, so the client simply runs
    // on for 3 seconds before the counts are compared.
    app->RunFor(3);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(ErrorText(), "");
}

TEST_F(RestE2E, TheHeartbeatKeepsTheAccountHereUntilASignInElsewhereTakesIt) {
    SignUpAndLoad("ann");
    ASSERT_TRUE(RunUntil([&] { return heartbeats >= 2; }, 15));
    // While this device's heartbeat is fresh, another device is refused.
    EXPECT_EQ(OtherDeviceSignIn("ann", "pw-secret-1", "device-two").value("Status", -1), 3);

    // A minute and a half without heartbeats (as the server sees it): the other device takes the account.
    app->RunFor(1);
    // Only the server's clock jumps, by 90 seconds. The client's time stands still meanwhile, so
    // it sends no heartbeats for that span and its last one looks old.
    serverClock->Advance(90'000);
    json taken = OtherDeviceSignIn("ann", "pw-secret-1", "device-two");
    ASSERT_EQ(taken.value("Status", -1), 1) << taken.dump();

    // The test does nothing but wait here. The client has to learn from its own background
    // requests that the account was taken.
    ASSERT_TRUE(RunUntil([&] { return !Global::IsLoggedIn(); }, 15));
    app->RunFrame();
    EXPECT_EQ(ErrorText(), Global::Text("TID_AlredyLogin"));
    EXPECT_EQ(Global::MyProfile->userId, "");
    EXPECT_EQ(ApiSession::Token(), "");
    int seen = heartbeats;
    // Two heartbeats came within 15 seconds earlier, so one that was still running would show up
    // well within 30.
    app->RunFor(30);
    EXPECT_EQ(heartbeats, seen);  // no heartbeat after the sign-out
    ASSERT_TRUE(driver->Click("APIErrorPopUp/Panel/Buttons/Ok")) << driver->lastError();
    app->RunFrame();
    EXPECT_EQ(app->activeScene(), "UIs");
}

TEST_F(RestE2E, SignOutThenDeleteTheAccount) {
    SignUpAndLoad("ann");
    // Copied now because signing out clears the profile, and the deletion below still needs the
    // id.
    const std::string id = Global::MyProfile->userId;
    std::vector<bool> results;
    NetworkHelper::LogOut([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return loginShown == 1; }));
    ASSERT_EQ(results, std::vector<bool>{true});
    EXPECT_FALSE(Global::IsLoggedIn());
    EXPECT_FALSE(global->HeartbeatRunning());
    EXPECT_EQ(ApiSession::Token(), "");
    json check = Response(
        SendApi(Api::Get(ApiList::CheckSignIn + "?DeviceId=" + ApiList::Query(Global::UniqueIdentifier))));
    // The same check answers "True" while the device has a session, so signing out has ended it on
    // the server and not just in the client.
    EXPECT_EQ(check["IsAvailable"], "NotRegistered");

    Global::LogOut();
    NetworkHelper::DeleteUser(id, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(OtherDeviceSignIn("ann", "pw-secret-1", "any").value("Status", -1), 2);  // no such account now
    // Nothing more to delete, and nothing that authorises it.
    NetworkHelper::DeleteUser(id, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(RunUntil([&] { return results.size() == 3; }));
    // A refused deletion still calls back, with false, so a caller is never left waiting.
    EXPECT_FALSE(results[2]);
    // The user name is free again.
    EXPECT_EQ(ClientSignUp("ann"), 1);
}

TEST_F(RestE2E, ADisabledAccountSignsInWithStatusZero) {
    OtherDeviceSignUp("carl", "device-of-carl");
    std::ostringstream out, err;
    // The admin command works directly on the store of the running server, and 0 is its success
    // code. What it wrote to err is shown if it fails.
    ASSERT_EQ(server::RunAdmin(srv->store(), {"disable", "carl"}, out, err), 0) << err.str();
    // Name and password are right, yet the answer is 0 and the client stays signed out. After
    // enabling, the very same call gives 1, and wrong credentials give 2 further down.
    EXPECT_EQ(ClientSignIn("carl", "pw-other-1"), 0);
    EXPECT_FALSE(Global::IsLoggedIn());
    ASSERT_EQ(server::RunAdmin(srv->store(), {"enable", "carl"}, out, err), 0) << err.str();
    EXPECT_EQ(ClientSignIn("carl", "pw-other-1"), 1);
    EXPECT_TRUE(Global::IsLoggedIn());
    // Wrong credentials are their own answer.
    Global::LogOut();
    EXPECT_EQ(ClientSignIn("carl", "not-the-password"), 2);
}

// Every row of the client's endpoint table, its address built the way the client builds it, against the
// server's routes. A row the server serves must reach a route (whatever these bare requests are answered, it
// is not "no such endpoint" or "this endpoint does not take this method"); a row marked for later work must
// still miss one, so that a mark is dropped as soon as its group serves the row, and never hides a miss.
TEST_F(RestE2E, TheClientsAddressesMatchTheServersRoutes) {
    SignUpAndLoad("ann");
    // The second id belongs to no account, so the rows that block, unblock or delete cannot touch
    // anybody.
    const std::string me = Global::MyProfile->userId, other = "987654";
    const std::string q = "?UserId=" + ApiList::Query(me);
    HttpForm empty;
    enum Serving { Now, Later };
    struct Row {
        const char* what;
        Serving serving;
        // A function rather than a finished operation, so each request is built only when its turn
        // comes.
        std::function<ApiOperation()> make;
    };
    const std::string blacklist = ApiList::GetOpponentInfo + me + "/blacklist/" + other;
    const std::string slots =
        ApiList::CreateRoomSlot + "5/slots?slot_id=1&key=0&type=" + ApiList::Query("public");
    std::vector<Row> rows = {
        {"GetSettings", Now, [] { return Api::Get(ApiList::GetSettings); }},
        {"CheckSignIn", Now, [] { return Api::Get(ApiList::CheckSignIn + "?DeviceId=x"); }},
        {"SignIn", Now, [&] { return Api::Post(ApiList::SignIn, empty); }},
        {"SignUp", Now, [&] { return Api::Post(ApiList::SignUp, empty); }},
        {"CheckUsername", Now,
         [] { return Api::Get(ApiList::CheckUsername + "?username=" + ApiList::Query("a b")); }},
        {"ForgotPassword", Now,
         [] { return Api::Get(ApiList::ForgotPassword + "?Email=" + ApiList::Query("x@example.com")); }},
        {"TransferOldAccount", Now, [&] { return Api::Post(ApiList::TransferOldAccount, empty); }},
        {"PostCheckFbRegister", Now, [&] { return Api::Post(ApiList::PostCheckFbRegister, empty); }},
        {"PostFbInfo", Now, [&] { return Api::Post(ApiList::PostFbInfo, empty); }},
        {"GetAppleUserSignIn", Now, [&] { return Api::Post(ApiList::GetAppleUserSignIn, empty); }},
        // Its address is a "location" that the Apple sign-in answers; this one has the shape of one.
        {"SetAppleUserNameBeforeSignIn", Now,
         [] {
             return Api::PutJson(
                 ApiList::SetAppleUserNameBeforeSignIn("/v2/sign_in/apple/pending/" + std::string(64, 'a')),
                 "{}");
         }},
        {"GetProfile", Now, [&] { return Api::Get(ApiList::GetProfile + me); }},
        {"GetOpponentInfo", Now, [&] { return Api::Get(ApiList::GetOpponentInfo + me + "/"); }},
        {"GetOpponentInfo: blacklist", Now, [&] { return Api::Get(blacklist); }},
        {"GetOpponentInfo: block", Now, [&] { return Api::PutText(blacklist, "block"); }},
        {"GetOpponentInfo: unblock", Now, [&] { return Api::Delete(blacklist); }},
        {"PostProfile", Now, [&] { return Api::Post(ApiList::PostProfile, empty); }},
        {"UpdateLastSeen", Now, [&] { return Api::Post(ApiList::UpdateLastSeen, empty); }},
        {"SaveFinalScore", Later, [&] { return Api::Post(ApiList::SaveFinalScore, empty); }},
        {"GetUser: reward", Now, [&] { return Api::Get(ApiList::GetUser + "/" + me + "/reward"); }},
        {"GetUser: start reward", Now,
         [&] { return Api::PostEmpty(ApiList::GetUser + "/" + me + "/reward"); }},
        {"AddGoldCard", Now, [&] { return Api::Post(ApiList::AddGoldCard, empty); }},
        {"GetAchievements", Now, [&] { return Api::Get(ApiList::GetAchievements + q); }},
        {"PostAchievements", Now, [&] { return Api::Post(ApiList::PostAchievements, empty); }},
        {"GetAchievementValues", Now, [&] { return Api::Get(ApiList::GetAchievementValues + q); }},
        {"SetHomeRunValue", Now, [&] { return Api::Get(ApiList::SetHomeRunValue + q); }},
        {"SetForcerValue", Now, [&] { return Api::Get(ApiList::SetForcerValue + q); }},
        {"GetFriendList", Now, [&] { return Api::Get(ApiList::GetFriendList + me + "/friends"); }},
        {"AddFriend", Now, [&] { return Api::Post(ApiList::AddFriend, empty); }},
        {"RemoveFriend", Now, [&] { return Api::Post(ApiList::RemoveFriend, empty); }},
        {"ReportUser", Now, [&] { return Api::Post(ApiList::ReportUser, empty); }},
        {"PostQuickJoin", Now, [&] { return Api::Post(ApiList::PostQuickJoin, empty); }},
        {"PostQuickJoinConfirmation", Now,
         [&] { return Api::Post(ApiList::PostQuickJoinConfirmation, empty); }},
        {"GetRoomStatus2", Now, [] { return Api::Get(ApiList::GetRoomStatus2 + "5"); }},
        {"SetPhotonId", Now, [&] { return Api::Post(ApiList::SetPhotonId, empty); }},
        {"LeaveRoom", Now,
         [&] {
             return Api::Get(ApiList::LeaveRoom + "?RoomId=5&UserId=" + ApiList::Query(me) +
                             "&FairPlayStatus=0");
         }},
        {"PlayerStartsGame", Now, [&] { return Api::Post(ApiList::PlayerStartsGame, empty); }},
        {"PlayerEndsGame", Now, [&] { return Api::Post(ApiList::PlayerEndsGame, empty); }},
        {"SaveGamePlayData", Later, [&] { return Api::Post(ApiList::SaveGamePlayData, empty); }},
        {"FetchGamePlayData", Later, [] { return Api::Get(ApiList::FetchGamePlayData + "?RoomId=5"); }},
        {"GetUserRoom", Now, [&] { return Api::Get(ApiList::GetUserRoom + me + "/status"); }},
        {"SaveChatHistory", Now, [&] { return Api::Post(ApiList::SaveChatHistory, empty); }},
        {"PostCreateRoom", Now, [&] { return Api::PostEmpty(ApiList::PostCreateRoom + me + "?league=0"); }},
        {"GetRoomList", Now,
         [&] { return Api::Get(ApiList::GetRoomList + "?UserId=" + ApiList::Query(me) + "&SearchKey=x"); }},
        {"GetRoomStatus", Now, [] { return Api::Get(ApiList::GetRoomStatus + "?RoomId=5"); }},
        {"JoinRoomSlot", Now,
         [&] {
             return Api::Get(ApiList::JoinRoomSlot + "?UserId=" + ApiList::Query(me) + "&RoomId=5&SlotId=1");
         }},
        {"CreateRoomSlot", Now, [&] { return Api::PostEmpty(slots); }},
        {"GetUser: ready", Now, [&] { return Api::PostEmpty(ApiList::GetUser + "/" + me + "/ready"); }},
        {"FetchInvitation", Now, [&] { return Api::Get(ApiList::FetchInvitation + q); }},
        {"InviteResponse", Now,
         [&] {
             return Api::Get(ApiList::InviteResponse +
                             "?RoomId=5&SlotId=1&Status=0&UserId=" + ApiList::Query(me));
         }},
        {"SearchUsers", Now, [&] { return Api::Get(ApiList::SearchUsers + me + "/search?s="); }},
        {"SaveRoundScore", Later, [&] { return Api::Post(ApiList::SaveRoundScore, empty); }},
        {"HighScores", Now, [] { return Api::Get(ApiList::HighScores); }},
        {"TopTenScores", Now, [] { return Api::Get(ApiList::TopTenScores + "?DataBy=0"); }},
        {"PostSettings", Now, [&] { return Api::Post(ApiList::PostSettings, empty); }},
        {"DeleteUser (someone else)", Now, [&] { return Api::Delete(ApiList::DeleteUser(other)); }},
        {"LogOut", Now, [&] { return Api::Post(ApiList::LogOut, empty); }},  // last: it ends the session
    };
    // Guards the table against a row that is lost or added unnoticed; the count has to be changed
    // together with the list.
    EXPECT_EQ(rows.size(), 57u) << "the endpoint table's 54 rows are 57 operations";
    for (auto& row : rows) {
        HttpResponse r = SendApi(row.make());
        // Status 0 means that no HTTP answer came at all. That says nothing about routes, so the
        // test stops instead of counting it as served.
        ASSERT_NE(r.status, 0) << row.what << ": " << r.error;
        json env = Response(r);
        std::string message = env.is_object() ? env.value("Message", "") : "";
        // The status alone is not enough, because a served route may itself answer 404, for
        // instance for an unknown user or room. Only the server's own texts for an unknown address
        // or method mark a missing route.
        bool missing = (r.status == 404 && message == server::kNoSuchEndpoint) ||
                       (r.status == 405 && message == server::kNoSuchMethod);
        if (row.serving == Now)
            EXPECT_FALSE(missing) << row.what << " has no route: " << r.status << " " << r.body;
        else
            EXPECT_TRUE(missing) << row.what << " is served now: drop its mark (" << r.status << " " << r.body
                                 << ")";
    }
}
