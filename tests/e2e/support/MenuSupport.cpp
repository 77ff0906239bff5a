/*
 * Backs the menu tests with a server, a game and direct HTTP calls in one process. SetUp starts
 * the server in a fresh folder; StartGame then resets class-wide game state and builds an
 * application pointed at the server's port, and TearDown removes the game before the server. Tests
 * act through the click and type helpers, or go past the game with ServerCall, which blocks until
 * the reply is in. FakeEndpoint answers on a thread of its own, so its reply function runs there
 * and must guard what it shares with the test; mutex_ protects held_, while stop_ and requests_
 * are atomic.
 */
#include "e2e/support/MenuSupport.h"

#include "online/RoomManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "core/ScoreManager.h"
#include "platform/Browser.h"
#include "platform/Prefs.h"
#include "platform/ui/Graphic.h"
#include "screens/GameScenes.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/startup/SplashUI.h"
#include "server/store/Store.h"
#include "server/util/Log.h"
#include "services/ApiList.h"
#include "services/Global.h"
#include "services/SocialLogin.h"

namespace rv::test {

// ---- FakeEndpoint ------------------------------------------------------------------------------------

FakeEndpoint::FakeEndpoint(std::function<Reply(const std::string&)> reply) : reply_(std::move(reply)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0)
        ADD_FAILURE() << "the fake endpoint could not listen";
    // Binding to port 0 made the system pick a free port, so the actual number is read back here.
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last because Serve uses the listening socket at once.
    thread_ = std::thread([this] { Serve(); });
}

FakeEndpoint::~FakeEndpoint() {
    // stop_ is set before Hold releases a waiting request, so Serve leaves its loop after that
    // reply. The socket is closed only after the join, as Serve polls it until then.
    stop_ = true;
    Hold(false);
    thread_.join();
    ::close(listenFd_);
}

void FakeEndpoint::Hold(bool hold) {
    {
        // Changing held_ under the lock keeps a waiter from missing the notification between
        // checking its condition and going to sleep.
        std::lock_guard lock(mutex_);
        held_ = hold;
    }
    cv_.notify_all();
}

void FakeEndpoint::Serve() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms timeout bounds how long an idle endpoint takes to notice stop_.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The request line and headers, then as much body as Content-Length announces.
        std::string in;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        // TCP may deliver the headers in pieces, so reading goes on until the blank line that ends
        // them has arrived.
        while (headerEnd == std::string::npos) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, size_t(n));
            headerEnd = in.find("\r\n\r\n");
        }
        // A peer that closes before its headers are complete gets no reply and isn't counted in
        // requests_.
        if (headerEnd == std::string::npos) {
            ::close(fd);
            continue;
        }
        size_t cl = in.find("Content-Length:");
        // The comparison also covers a missing header, since npos is larger than any position, and
        // ignores the same text inside a body. "Content-Length: 12" gives 12, as stoul skips the
        // space after the 15 characters of the name and colon.
        size_t want = cl < headerEnd ? std::stoul(in.substr(cl + 15)) : 0;
        // The 4 is the length of the blank-line marker: with headerEnd at 100 and 12 bytes of
        // body, reading stops at 116 bytes.
        while (in.size() < headerEnd + 4 + want) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, size_t(n));
        }
        // The path is what lies between the first two spaces, query included: "GET /a?b=1
        // HTTP/1.1" gives "/a?b=1".
        size_t sp1 = in.find(' '), sp2 = in.find(' ', sp1 + 1);
        std::string path = in.substr(sp1 + 1, sp2 - sp1 - 1);
        // Counted before the wait below, so a test can hold the endpoint and see from requests()
        // that a call has arrived.
        ++requests_;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return !held_ || stop_; });
        }
        Reply r = reply_(path);
        std::string out =
            "HTTP/1.1 " + std::to_string(r.status) + (r.status < 300 ? " OK" : " Error") +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.body.size()) +
            "\r\nConnection: close\r\n\r\n" + r.body;
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return instead of a SIGPIPE that would end the test
        // process.
        for (size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(fd);
    }
}

// ---- MenuTest ----------------------------------------------------------------------------------------

void MenuTest::SetUp() {
    // A random folder name keeps test processes that run at the same time from sharing a database.
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() /
          ("ruvak-menus-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);  // as the server makes it
    server::SetLogLevel(server::LogLevel::Warn);
    server::ServerConfig cfg;
    cfg.listenHost = "127.0.0.1";
    cfg.listenPort = 0;
    cfg.db = "sqlite:" + (dir / "ruvak.sqlite").string();
    cfg.dataDir = dir.string();
    cfg.threads = 2;
    cfg.passwordCost = server::PasswordCost::Minimum;
    // Tests make many accounts from one address; the tests of the sign-up limit set it as they need.
    cfg.limits.signUpsPerHour = 0;
    ConfigureServer(cfg);
    srv = std::make_unique<server::Server>(cfg, ServerClock());
    // The hook needs a constructed server that isn't running yet, so it sits between construction
    // and Start.
    BeforeStart(*srv);
    srv->Start();
    // No browser opens during tests.
    Browser::SetHandler([](const std::string&) { return true; });
}

void MenuTest::TearDown() {
    // The game goes first, while the server it talks to still runs, and the folder goes last, once
    // the server has let go of its files. The error_code overload keeps a failed removal from
    // throwing.
    StopGame();
    Browser::SetHandler(nullptr);
    srv->Stop();
    srv.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string MenuTest::serverAddress() const {
    return "http://127.0.0.1:" + std::to_string(srv->port());
}

void MenuTest::StartGame(const std::string& device) {
    // The old game must be gone before the static state below is replaced, as its scenes may still
    // use it.
    StopGame();
    // What a new process would start with.
    SocialLogin::Reset();
    Global::MyProfile = std::make_shared<ProfileInfo>();
    RoomManager::SelectedRoom = std::make_shared<RoomData>();
    RoomManager::RealtimeRoomName.clear();
    Global::MinimalRequirementBuild = 0;
    Global::BuildURL.clear();
    Global::LanguageData.clear();
    Global::CurrentLanguage = "English";
    MainMenuUI::IsShowWarning = false;
    ScoreManager::AllowShowRateUs = false;
    SplashUI::sponsorData = {};

    AppOptions o;
    o.headless = true;
    o.virtualTime = true;
    o.configDir = (dir / device).string();
    app = std::make_unique<Application>(o);
    driver = std::make_unique<TestDriver>(*app);
    RegisterGameScenes(*app);
    ApiList::SetServerAddress(serverAddress());
    // The scene is built now; it starts with the first frame, so a test may still point a call elsewhere.
    app->LoadScene("Start");
}

void MenuTest::PresetPrefs(const std::string& device, const std::function<void(Prefs&)>& change) {
    std::filesystem::create_directories(dir / device);
    Prefs p((dir / device).string());
    change(p);
    // Saved to disk because the game's Application is given only the folder and not this object.
    p.Save();
}

void MenuTest::StopGame() {
    if (!app) return;
    // The driver was built on a reference to the application, so it is destroyed first.
    driver.reset();
    app.reset();
}

void MenuTest::Click(const std::string& path) {
    // ASSERT_TRUE returns from this helper only; the calling test goes on unless it checks
    // HasFatalFailure itself.
    ASSERT_TRUE(WaitFor(path, 10)) << "no " << path;
    ASSERT_TRUE(driver->Click(path)) << driver->lastError();
}

void MenuTest::Type(const std::string& path, const std::string& text) {
    ASSERT_TRUE(WaitFor(path, 10)) << "no " << path;
    ASSERT_TRUE(driver->Type(path, text)) << driver->lastError();
}

std::string MenuTest::PopupText() const {
    return driver->Text("APIErrorPopUp/Panel/MessageText");
}

std::vector<std::string> MenuTest::Events() const {
    std::vector<std::string> lines;
    std::ifstream in(app->prefs().dir() + "/events.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void MenuTest::SignUpThroughScreens(const std::string& name, const std::string& password) {
    Click("Login/Panel/CreateNewAccount");
    Type("CreateNewAccountPopUp/Panel/EmailInput", name + "@example.com");
    Type("CreateNewAccountPopUp/Panel/UserNameInput", name);
    Type("CreateNewAccountPopUp/Panel/PasswordInput", password);
    Click("CreateNewAccountPopUp/Panel/Privacy/PrivacyToggle");
    Click("CreateNewAccountPopUp/Panel/Buttons/Submit");
    ASSERT_TRUE(RunUntil([&] { return PopupText() == Global::Text("TID_RegisteredSuccessfully"); }))
        << "popup: " << PopupText();
    Click("APIErrorPopUp/Panel/Buttons/Ok");
    ASSERT_TRUE(WaitFor("MainMenu"));
    // The own profile is fetched now; a test that goes on to sign out waits for it, or its late reply would
    // find the session gone and say so in a message of its own.
    ASSERT_TRUE(RunUntil([] { return Global::Instance && Global::Instance->IsFinishLoad >= 2; }));
}

void MenuTest::SkipTutorial() {
    if (driver->Visible("Tutorial")) Click("Tutorial/Panel/Skip");
    // This frame runs whether or not the tutorial was open, so callers can count on at least one
    // frame passing.
    app->RunFrame();
}

}  // namespace rv::test

namespace rv::test {

namespace {
// libcurl calls this once per received piece, which isn't null-terminated. Returning anything but
// the full byte count would abort the transfer.
size_t Collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}
}  // namespace

std::string MenuTest::ServerRequest(const std::string& path,
                                    const std::vector<std::pair<std::string, std::string>>& form,
                                    const std::string& token) {
    return ServerCall(form.empty() ? "GET" : "POST", path, form, token);
}

std::string MenuTest::ServerCall(const std::string& method, const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::string& token) {
    CURL* c = curl_easy_init();
    std::string encoded, reply;
    // Only values are escaped, so keys must already be fit for a URL. Fields {"Name", "a b"} and
    // {"Id", "1"} become "Name=a%20b&Id=1".
    for (auto& [k, v] : fields) {
        char* e = curl_easy_escape(c, v.c_str(), int(v.size()));
        encoded += (encoded.empty() ? "" : "&") + k + "=" + e;
        curl_free(e);
    }
    bool get = method == "GET";
    std::string url = serverAddress() + path;
    // A path that already has a query is extended with "&": "/list?x=1" with Id=1 becomes
    // "/list?x=1&Id=1".
    if (get && !encoded.empty()) url += (path.find('?') == std::string::npos ? "?" : "&") + encoded;
    // A POST without fields sends the device's one zero byte.
    std::string body = get ? "" : encoded.empty() ? std::string(1, '\0') : encoded;
    curl_slist* headers = nullptr;
    if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    if (!get) {
        // libcurl keeps this pointer without copying, so body must live until the transfer ends.
        // The explicit size is what lets a lone zero byte through; measured as a C string it would
        // have length 0.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    // Keeps libcurl from using signals for its timeouts, which isn't suited to a process with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(c);
    // Only transport failures count here. An HTTP error status still gives CURLE_OK, so tests can
    // examine the body of a refusal.
    EXPECT_EQ(rc, CURLE_OK) << path;
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return reply;
}

std::string MenuTest::SignUpOnServer(const std::string& name, const std::string& password,
                                     const std::string& device) {
    // With exceptions off, a reply that isn't JSON gives a discarded value, which fails the
    // is_object checks below, and the returned id is empty.
    auto j = nlohmann::json::parse(ServerRequest("/ApisList/signUp", {{"Username", name},
                                                                      {"Email", name + "@example.com"},
                                                                      {"Password", password},
                                                                      {"DeviceId", device}}),
                                   nullptr, false);
    EXPECT_TRUE(j.is_object() && j["Response"].value("Status", -1) == 1) << j.dump();
    return j.is_object() ? j["Response"].value("UserId", std::string()) : std::string();
}

int MenuTest::AccountCount() {
    return int(srv->store().ListUsers(1000, 0).size());
}

}  // namespace rv::test
