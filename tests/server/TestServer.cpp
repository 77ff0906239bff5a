/*
 * Starts a fresh server for each test, with its own folder, database and manual clock, and talks
 * to it over HTTP through libcurl. SetUp() picks the database, lets the fixture adjust the
 * configuration and the unstarted server, then starts it and points http_ at the port it got. Each
 * Http method prepares a new curl handle through Start() and hands it to Perform(), which runs the
 * request and releases the handle. TearDown() stops the server before it drops the schemas and the
 * folder that the test used.
 */
#include "server/TestServer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "server/Mailer.h"
#include "server/store/Database.h"
#include "server/util/Log.h"

namespace rv::server::test {
namespace {

// libcurl may deliver a body in several pieces, so each is appended; returning anything but the
// full byte count would abort the transfer.
size_t Collect(char* p, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(p, size * n);
    return size * n;
}

// The static object runs libcurl's global setup once, before main() and so before a server has
// started threads.
struct CurlInit {
    CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
} curlInit;

// Takes over both the handle and the header list and frees them, so callers must not use either
// afterwards. When the transfer fails, status stays 0 and j null, though body may hold what had
// arrived.
HttpResult Perform(CURL* c, curl_slist* headers) {
    HttpResult r;
    // Quiet and fast: no "Expect: 100-continue" wait unless a test asks for it.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which matters in a process that also runs
    // the server's threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
        char* ct = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct);
        // The pointer belongs to the handle and is null without a Content-Type header, so the text
        // is copied before the cleanup below.
        if (ct) r.contentType = ct;
        // With exceptions off, a body that is not JSON gives a discarded value, which becomes a
        // plain null.
        r.j = json::parse(r.body, nullptr, false);
        if (r.j.is_discarded()) r.j = nullptr;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return r;
}

// A null list is a valid empty one: Perform() appends to it and frees the result either way.
curl_slist* AuthHeader(const std::string& token) {
    if (token.empty()) return nullptr;
    return curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
}

// Seeded once per process from the random device, so that test runs side by side get different
// folder and schema names; 16 digits carry 64 bits.
std::string RandomHex(size_t n) {
    static std::mt19937_64 rng{std::random_device{}()};
    std::string s;
    const char* d = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i)
        s += d[rng() % 16];
    return s;
}

}  // namespace

// Returns a reference into this result, which must outlive it; the static null serves replies
// without the envelope.
const json& HttpResult::R() const {
    static const json none;
    if (j.is_object() && j.contains("Response")) return j["Response"];
    return none;
}

std::string Http::Encode(const std::string& s) {
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out = e;
    curl_free(e);
    return out;
}

// libcurl copies its string options, so the temporary strings here may go at once. The "host!"
// prefix makes it read from_ as an address and not as the name of a network interface.
void* Http::Start(const std::string& pathAndQuery) const {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, (base_ + pathAndQuery).c_str());
    if (!from_.empty()) curl_easy_setopt(c, CURLOPT_INTERFACE, ("host!" + from_).c_str());
    return c;
}

HttpResult Http::Get(const std::string& pathAndQuery, const std::string& token) const {
    CURL* c = static_cast<CURL*>(Start(pathAndQuery));
    return Perform(c, AuthHeader(token));
}

// Builds a form body: the fields {"A", "b c"} and {"D", "e"} give "A=b%20c&D=e".
HttpResult Http::Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::string& token) const {
    std::string body;
    for (const auto& [k, v] : fields) {
        if (!body.empty()) body += '&';
        body += Encode(k) + "=" + Encode(v);
    }
    CURL* c = static_cast<CURL*>(Start(path));
    // The size has to be set before COPYPOSTFIELDS, which uses it to decide how much to copy.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    return Perform(c, AuthHeader(token));
}

// The handle refers to the mime structure during the transfer, so that is freed only after
// Perform() has finished with the handle.
HttpResult Http::PostMultipart(const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& fields,
                               const std::vector<FilePart>& files, const std::string& token) const {
    CURL* c = static_cast<CURL*>(Start(path));
    curl_mime* mime = curl_mime_init(c);
    for (const auto& [k, v] : fields) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, k.c_str());
        curl_mime_data(p, v.data(), v.size());
    }
    for (const auto& f : files) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, f.field.c_str());
        curl_mime_filename(p, f.filename.c_str());
        curl_mime_type(p, f.contentType.c_str());
        // The explicit length lets file data contain zero bytes.
        curl_mime_data(p, f.data.data(), f.data.size());
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
    auto r = Perform(c, AuthHeader(token));
    curl_mime_free(mime);
    return r;
}

HttpResult Http::Delete(const std::string& path, const std::string& token) const {
    CURL* c = static_cast<CURL*>(Start(path));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
    return Perform(c, AuthHeader(token));
}

// Only the given headers are added, so a token must be passed as a header line. A POST or PUT gets
// its body options even when empty, and so announces a length of 0.
HttpResult Http::Raw(const std::string& method, const std::string& path, const std::string& body,
                     const std::vector<std::string>& headers) const {
    CURL* c = static_cast<CURL*>(Start(path));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty() || method == "POST" || method == "PUT") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
    curl_slist* h = nullptr;
    for (const auto& s : headers)
        h = curl_slist_append(h, s.c_str());
    return Perform(c, h);
}

// The caller owns the returned descriptor and must close it. The local address is bound with port
// 0, so the system still chooses the source port.
int ConnectFrom(uint16_t port, const char* from) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> Backends() {
    return {"sqlite", "postgres"};
}

std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

namespace {

// Creates the schema, then returns an address whose connections have it as their search_path, so
// unqualified table names land there. The option is joined with "?" or, when the base already has
// a query, "&". RUVAK_TEST_PG_URL must be set.
std::string SchemaUrl(const std::string& schema) {
    std::string base = std::getenv("RUVAK_TEST_PG_URL");
    OpenDatabase(base)->Open({})->ExecScript("CREATE SCHEMA " + schema);
    return base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

}  // namespace

// A schema is noted in moreSchemas_ for TearDown() to drop; a SQLite file lies in dir_ and goes
// with that folder.
std::string ServerTest::NewDatabase() {
    if (GetParam() == "postgres") {
        moreSchemas_.push_back("t_" + RandomHex(16));
        return SchemaUrl(moreSchemas_.back());
    }
    return "sqlite:" + (dir_ / ("more-" + RandomHex(8) + ".sqlite")).string();
}

void ServerTest::SetUp() {
    SetLogLevel(LogLevel::Warn);
    dir_ = std::filesystem::temp_directory_path() / ("ruvak-test-" + RandomHex(12));
    std::filesystem::create_directories(dir_);
    // As the server makes its data folder (it would say so in the log otherwise).
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    if (GetParam() == "postgres") {
        const char* pg = std::getenv("RUVAK_TEST_PG_URL");
        // The skip returns from SetUp() at once, leaving server_ null; TearDown() still runs and
        // checks for that.
        if (!pg || !*pg) GTEST_SKIP() << "RUVAK_TEST_PG_URL is not set; PostgreSQL variant skipped";
        pgSchema_ = "t_" + RandomHex(16);
        dbUrl_ = SchemaUrl(pgSchema_);
    } else {
        dbUrl_ = "sqlite:" + (dir_ / "ruvak.sqlite").string();
    }
    ServerConfig cfg;
    cfg.listenHost = "127.0.0.1";
    // Port 0 asks for a free port; the real one is read from the server after Start().
    cfg.listenPort = 0;
    cfg.db = dbUrl_;
    cfg.dataDir = dir_.string();
    cfg.threads = 2;
    cfg.passwordCost = PasswordCost::Minimum;
    cfg.presenceFlushMs = 3600 * 1000;  // tests flush by hand
    // Tests make many accounts from one address, and fail sign-ins on purpose without waiting seconds for
    // it; the tests of these limits set them as they need.
    cfg.limits.signUpsPerHour = 0;
    cfg.limits.signIn.firstWaitMs = 0;
    // Comes after the defaults, so a fixture can override them, and before the copy into config_,
    // so Restart() uses the same changes.
    Configure(cfg);
    config_ = cfg;
    clock_ = std::make_shared<ManualClock>();
    server_ = std::make_unique<Server>(cfg, clock_);
    BeforeStart(*server_);
    server_->Start();
    http_ = std::make_unique<Http>("http://127.0.0.1:" + std::to_string(server_->port()));
}

// The clock is shared with the old server, so time goes on from where it was. The new server may
// get another port, hence the new http_; references taken from server() before the call are no
// longer valid. Configure() and BeforeStart() are not called again.
void ServerTest::Restart() {
    server_->Stop();
    server_ = std::make_unique<Server>(config_, clock_);
    server_->Start();
    http_ = std::make_unique<Http>("http://127.0.0.1:" + std::to_string(server_->port()));
}

void ServerTest::TearDown() {
    // The server goes first, so that it no longer uses the schemas and files removed below.
    if (server_) server_->Stop();
    server_.reset();
    if (!pgSchema_.empty()) moreSchemas_.push_back(pgSchema_);
    for (const auto& schema : moreSchemas_) {
        // Caught for each schema, so that one failure is reported and the rest, and the folder,
        // are still removed.
        try {
            OpenDatabase(std::getenv("RUVAK_TEST_PG_URL"))
                ->Open({})
                ->ExecScript("DROP SCHEMA " + schema + " CASCADE");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "dropping the test schema failed: " << e.what();
        }
    }
    std::error_code ec;
    // The error_code form does not throw, so leftover files do not fail the test.
    std::filesystem::remove_all(dir_, ec);
}

// Failed checks are recorded but do not stop the test, since the method has to return an account.
Account ServerTest::SignUp(const std::string& name, const std::string& device, const std::string& password) {
    Account a;
    a.name = name;
    a.password = password;
    a.device = device.empty() ? "device-" + name : device;
    auto r = http_->Post("/ApisList/signUp", {{"Username", name},
                                              {"Email", name + "@example.com"},
                                              {"Password", password},
                                              {"DeviceId", a.device}});
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.R().value("Status", -1), 1) << r.body;
    a.id = r.R().value("UserId", "");
    a.token = r.R().value("SessionToken", "");
    return a;
}

HttpResult ServerTest::SignIn(const std::string& name, const std::string& password,
                              const std::string& device) {
    return http_->Post("/ApisList/signIn",
                       {{"Username", name}, {"Password", password}, {"DeviceId", device}});
}

// Naming another device sends that one with the account's own id and token.
HttpResult ServerTest::Heartbeat(const Account& a, const std::string& device) {
    return http_->Post("/ApisList/lastSeen",
                       {{"UserId", a.id}, {"DeviceId", device.empty() ? a.device : device}}, a.token);
}

// Newest means last by file name, not by file time, so this relies on names that sort in the order
// of writing.
std::string ServerTest::LastMail() {
    server_->mailer().Drain();
    auto outbox = dir_ / "outbox";
    if (!std::filesystem::exists(outbox)) return "";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(outbox))
        files.push_back(e.path());
    if (files.empty()) return "";
    std::sort(files.begin(), files.end());
    std::ifstream in(files.back(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string MakeJpeg(int variant) {
    std::string j;
    auto bytes = [&](std::initializer_list<int> b) {
        for (int x : b)
            j += static_cast<char>(x);
    };
    bytes({0xFF, 0xD8});                                                                // SOI
    bytes({0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});  // APP0
    std::string comment = "ruvak test picture " + std::to_string(variant);
    // A segment's length counts its own two bytes but not the marker: variant 0 makes a comment of
    // 20 characters, so the length is 22. The high byte stays 0, which holds while the comment is
    // at most 253 characters.
    bytes({0xFF, 0xFE, 0x00, static_cast<int>(comment.size() + 2)});  // COM
    j += comment;
    // The length 0x43 is 67: two length bytes, one for the table's id, and the 64 entries appended
    // below.
    bytes({0xFF, 0xDB, 0x00, 0x43, 0x00});  // DQT, all ones
    for (int i = 0; i < 64; ++i)
        bytes({1});
    bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00});  // SOF0 8x8 grey
    bytes({0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0,
           0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0x00});  // DC: one code
    bytes({0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0,
           0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0x00});           // AC: EOB only
    bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});  // SOS
    // Each table above has a single code, the one bit 0. So 0x3F, in bits 00111111, is one code
    // for DC, one for AC and six padding ones.
    bytes({0x3F});                                                        // DC 0, EOB, padding
    bytes({0xFF, 0xD9});                                                  // EOI
    return j;
}

}  // namespace rv::server::test
