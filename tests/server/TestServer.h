// A real server on an ephemeral loopback port with a temporary database (SQLite, or PostgreSQL when
// RUVAK_TEST_PG_URL is set), a manual clock, and a small libcurl client to talk to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/Server.h"
#include "server/util/Clock.h"

namespace rv::server::test {

using json = nlohmann::json;

struct HttpResult {
    long status = 0;
    std::string body;
    std::string contentType;
    json j;  // parsed body, or null when it is not JSON
    // "Response" of the upper-case envelope (or null).
    const json& R() const;
};

struct FilePart {
    std::string field, filename, contentType, data;
};

class Http {
public:
    // `from`: the local address to connect from ("127.0.0.2": any of 127/8 reaches a loopback server), so
    // that a test can be several client addresses; empty = the system's choice.
    explicit Http(std::string base, std::string from = "") : base_(std::move(base)), from_(std::move(from)) {}
    // The same server, from another client address.
    Http From(const std::string& address) const { return Http(base_, address); }
    HttpResult Get(const std::string& pathAndQuery, const std::string& token = "") const;
    HttpResult Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                    const std::string& token = "") const;
    HttpResult PostMultipart(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& fields,
                             const std::vector<FilePart>& files, const std::string& token = "") const;
    HttpResult Delete(const std::string& path, const std::string& token = "") const;
    // Any method and body, as given.
    HttpResult Raw(const std::string& method, const std::string& path, const std::string& body,
                   const std::vector<std::string>& headers) const;
    static std::string Encode(const std::string& s);

private:
    void* Start(const std::string& pathAndQuery) const;  // a CURL easy handle for base + path

    std::string base_;
    std::string from_;
};

struct Account {
    std::string id;
    std::string token;
    std::string name;
    std::string password;
    std::string device;
};

// Parameter: "sqlite" or "postgres".
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Changes to the configuration before Start() (called from SetUp()).
    virtual void Configure(ServerConfig&) {}
    // Registrations on the server before it starts (upgrade handlers).
    virtual void BeforeStart(Server&) {}

    Account SignUp(const std::string& name, const std::string& device = "",
                   const std::string& password = "pw-1");
    HttpResult SignIn(const std::string& name, const std::string& password, const std::string& device);
    HttpResult Heartbeat(const Account& a, const std::string& device = "");
    // The newest mail in the outbox, or "".
    std::string LastMail();
    std::string DbUrl() const { return dbUrl_; }
    Server& server() { return *server_; }
    // Stops the server and starts a new one on the same database and data folder.
    void Restart();
    // The address of another empty database of the test's backend (a file, or a schema of its own), removed
    // with the test.
    std::string NewDatabase();

    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<Http> http_;
    std::filesystem::path dir_;

private:
    ServerConfig config_;
    std::string dbUrl_;
    std::string pgSchema_;
    std::vector<std::string> moreSchemas_;
};

// A TCP connection to the loopback server on `port`, from the loopback address `from` (any of 127/8; none =
// the system's choice); -1 when it fails. For what libcurl will not send.
int ConnectFrom(uint16_t port, const char* from = nullptr);

std::vector<std::string> Backends();
std::string BackendName(const ::testing::TestParamInfo<std::string>& info);
// A small, structurally complete baseline JPEG (an 8x8 grey square); `variant` changes its comment.
std::string MakeJpeg(int variant = 0);

}  // namespace rv::server::test
