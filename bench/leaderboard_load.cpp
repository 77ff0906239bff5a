// The two leaderboards (/v2/highscores and /ApisList/TopTenScores) with many users in the database:
// requests per second and latency percentiles over keep-alive connections, first with the indexes the
// server's schema makes, then, in the same run against the same server and data, with those indexes dropped,
// which is what reading every user costs.
//
//   leaderboard_load [--users 100000] [--db sqlite:PATH | postgresql://...] [--connections 1,8]
//                    [--seconds 5] [--server-threads 2]
//
// The users are made by the database itself (one statement per table), with statistics spread like those of
// a live server: most players have a few games, some many, one in ten hides the statistics.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Server.h"
#include "server/auth/Crypto.h"
#include "server/store/Database.h"
#include "server/store/Store.h"
#include "server/util/Log.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace rv::server;

struct Options {
    int64_t users = 100000;
    std::string db;
    std::vector<int> connections{1, 8};
    double seconds = 5;
    // Seconds of load before samples count; no option changes it.
    double warmup = 1;
    size_t serverThreads = 2;
};

// Ends the whole process with status 1, from a client thread too, so callers need no error path.
[[noreturn]] void Die(const std::string& m) {
    std::fprintf(stderr, "leaderboard_load: %s\n", m.c_str());
    std::exit(1);
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the option's value and moves the loop's index past it, so the value is not read as
        // an option itself.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Die("missing value after " + a);
            return argv[++i];
        };
        if (a == "--users") {
            o.users = std::stoll(next());
        } else if (a == "--db") {
            o.db = next();
        } else if (a == "--connections") {
            // The list given replaces the default instead of adding to it: "4,16" measures 4 and
            // then 16 connections.
            o.connections.clear();
            std::stringstream ss(next());
            for (std::string part; std::getline(ss, part, ',');)
                o.connections.push_back(std::stoi(part));
        } else if (a == "--seconds") {
            o.seconds = std::stod(next());
        } else if (a == "--server-threads") {
            o.serverThreads = std::stoul(next());
        } else {
            Die("unknown option " + a + " (see the top of bench/leaderboard_load.cpp)");
        }
    }
    if (o.users < 1 || o.connections.empty()) Die("nothing to measure");
    return o;
}

// Rows made by the database from a counter: portable between SQLite and PostgreSQL (a recursive count),
// and quick because nothing travels per row. Values are spread by multiplying the counter with primes.
const std::vector<Statement> kSeedStatements = {
    {"seed_users",
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
     "INSERT INTO users (username, username_key, email, email_key, password_hash, name, stats_visible, "
     "created_at) SELECT 'player' || i, 'player' || i, 'player' || i || '@example.com', "
     "'player' || i || '@example.com', 'x', 'player' || i, CASE WHEN i % 10 = 0 THEN 0 ELSE 1 END, i FROM n"},
    // Games: three in four players have under 40, the rest up to 1,000; wins 20 to 80 % of them.
    {"seed_stats",
     "INSERT INTO user_stats (user_id, games_started, games_finished, won, lost, xp, win_streak, "
     "win_percent) "
     "SELECT id, g, g, w, g - w, w * 50 + g * 30 + (id * 13) % 29, 0, "
     "CASE WHEN g = 0 THEN 0 ELSE (200 * w + g) / (2 * g) END FROM ("
     "SELECT id, g, (g * (20 + (id * 31) % 61)) / 100 AS w FROM ("
     "SELECT id, CASE WHEN id % 4 = 0 THEN (id * 7919) % 1000 ELSE (id * 104729) % 40 END AS g FROM users"
     ") a) b"},
    {"seed_achievements", "INSERT INTO user_achievements (user_id) SELECT id FROM users"},
    {"first_user", "SELECT MIN(id) FROM users"},
};

// A keep-alive HTTP/1.1 client on one blocking socket.
class Client {
public:
    // Connects to the loopback address at once. TCP_NODELAY keeps the kernel from holding back a
    // small request while it waits for an acknowledgement.
    Client(int port, std::string token) : token_(std::move(token)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Die("cannot connect");
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd_); }

    // The body of the reply; dies on anything but 200.
    std::string Get(const std::string& path) {
        // HTTP/1.1 keeps a connection open unless told otherwise, so no Connection header is
        // needed for the next Get to use the same socket.
        std::string req =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n\r\n";
        // The kernel may take only part of the request, hence the loop. MSG_NOSIGNAL turns a
        // closed connection into an error here instead of a SIGPIPE that kills the process.
        for (size_t sent = 0; sent < req.size();) {
            ssize_t n = ::send(fd_, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) Die("send failed");
            sent += size_t(n);
        }
        size_t headerEnd;
        // A read can stop in the middle of the header or run on into the body, so everything is
        // gathered in buf_ and the search repeated.
        while ((headerEnd = buf_.find("\r\n\r\n")) == std::string::npos)
            Read();
        if (buf_.compare(0, 12, "HTTP/1.1 200") != 0) Die("unexpected reply: " + buf_.substr(0, 80));
        std::string head = buf_.substr(0, headerEnd);
        // Header names may come in either case, so the copy is lowered before the search; the body
        // is left as it is.
        for (char& c : head)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        size_t cl = head.find("content-length:");
        if (cl == std::string::npos) Die("reply without a length");
        // The name with its colon is 15 characters, and stoul skips the blank after it.
        size_t length = std::stoul(head.substr(cl + 15));
        // The four bytes are the blank line's. With headerEnd at 120 and a length of 500, the
        // reply is complete at 624 bytes.
        while (buf_.size() < headerEnd + 4 + length)
            Read();
        std::string body = buf_.substr(headerEnd + 4, length);
        // Only this reply is removed; bytes beyond it stay for the next Get.
        buf_.erase(0, headerEnd + 4 + length);
        return body;
    }

private:
    void Read() {
        char tmp[16384];
        ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) Die("connection closed");
        buf_.append(tmp, size_t(n));
    }
    int fd_ = -1;
    std::string token_;
    std::string buf_;
};

struct Figures {
    double perSecond = 0;
    double p50 = 0, p99 = 0, max = 0;  // milliseconds
};

// `connections` closed-loop clients (each sends again when its answer is in) for `seconds` after a warm-up.
Figures Measure(int port, const std::string& token, const std::string& path, int connections,
                const Options& o) {
    std::atomic<bool> measuring{false}, stop{false};
    // One list per client, made before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<double>> samples(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            Client client(port, token);
            auto& mine = samples[size_t(c)];
            while (!stop) {
                auto t0 = Steady::now();
                client.Get(path);
                double ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
                // A request counts if its answer arrives inside the window, even when it was sent
                // during the warm-up.
                if (measuring) mine.push_back(ms);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    measuring = false;
    // Each client finishes the request it is waiting for before it sees this, so the joins can
    // take as long as the slowest answer.
    stop = true;
    for (auto& t : threads)
        t.join();
    std::vector<double> all;
    for (auto& s : samples)
        all.insert(all.end(), s.begin(), s.end());
    if (all.empty()) Die("no request finished");
    std::sort(all.begin(), all.end());
    // Picks from the sorted samples by rank: of 250, the median is index 125 and p99 is index 247.
    // The cap keeps the index inside the list.
    auto at = [&](double q) { return all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
    return {double(all.size()) / o.seconds, at(0.5), at(0.99), all.back()};
}

}  // namespace

// Fills an empty database, starts a server on it in this process, measures both endpoints, drops
// the indexes and measures again. The listed replies are compared at the end, so that a faster but
// different answer cannot pass for a gain.
int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    SetLogLevel(LogLevel::Warn);
    InitCrypto();
    std::mt19937_64 rng(std::random_device{}());
    // Holds the server's data, and the SQLite file when no --db is given. The random number keeps
    // runs side by side apart.
    auto dir = std::filesystem::temp_directory_path() / ("ruvak-leaderboards-" + std::to_string(rng()));
    std::filesystem::create_directories(dir);
    std::string url = o.db.empty() ? "sqlite:" + (dir / "ruvak.sqlite").string() : o.db;

    // The schema as the server makes it, then the users.
    auto t0 = Steady::now();
    auto db = OpenDatabase(url);
    int64_t viewer = 0;
    {
        // The tables must exist before the seed statements run. The block closes this store and
        // the seeding connection before the server opens the same database.
        Store schema(OpenDatabase(url), 1);
        schema.Migrate();
        auto c = db->Open(kSeedStatements);
        // MIN gives one row even for an empty table, and its value is then null.
        if (!c->Run("first_user", {}).rows[0].IsNull(0))
            Die("the database already holds users; give an empty one");
        // One transaction, so a failed statement leaves no half-filled database. The users come
        // first because the other two statements select from them. User 8, for example, gets 352
        // games, 84 wins, 14777 experience and a win percentage of 24.
        InTransaction(*c, true, [&](Connection& cx) {
            cx.Run("seed_users", {o.users});
            cx.Run("seed_stats", {});
            cx.Run("seed_achievements", {});
        });
        viewer = c->Run("first_user", {}).rows[0].Int(0);
        // PostgreSQL plans by gathered statistics, which may not yet reflect rows inserted a
        // moment ago.
        if (db->dialect() == Dialect::Postgres) c->ExecScript("ANALYZE users; ANALYZE user_stats");
    }
    std::printf("database: %s, %lld users made in %.1f s\n",
                db->dialect() == Dialect::Postgres ? "PostgreSQL" : "SQLite", static_cast<long long>(o.users),
                std::chrono::duration<double>(Steady::now() - t0).count());

    ServerConfig cfg;
    cfg.listenHost = "127.0.0.1";
    // Port 0 lets the system choose a free one; the clients ask server.port() after Start.
    cfg.listenPort = 0;
    cfg.db = url;
    cfg.dataDir = dir.string();
    cfg.threads = o.serverThreads;
    cfg.passwordCost = PasswordCost::Minimum;
    Server server(cfg);
    server.Start();
    std::string token = NewToken();
    // The session is written straight to the store under the token's hash, so the clients can send
    // the token itself without logging in. They all act as the first user.
    server.store().StartSession(viewer, "bench-device", TokenHash(token), 0);

    const std::pair<const char*, const char*> endpoints[] = {
        {"by experience", "/v2/highscores"}, {"by win percentage", "/ApisList/TopTenScores?DataBy=0"}};
    std::vector<std::string> indexedBodies;
    auto run = [&](const char* label) {
        std::printf("\n%s\n%-24s %11s %8s %9s %9s %9s\n", label, "endpoint", "connections", "req/s", "p50 ms",
                    "p99 ms", "max ms");
        for (auto [name, path] : endpoints) {
            for (int conns : o.connections) {
                Figures f = Measure(int(server.port()), token, path, conns, o);
                std::printf("%-24s %11d %8.0f %9.3f %9.3f %9.3f\n", name, conns, f.perSecond, f.p50, f.p99,
                            f.max);
                std::fflush(stdout);
            }
        }
    };
    // Fetches each list once, in the order of the endpoints, so two results can be compared
    // element by element.
    auto bodies = [&] {
        Client c(int(server.port()), token);
        std::vector<std::string> out;
        for (auto [name, path] : endpoints)
            out.push_back(c.Get(path));
        return out;
    };

    run("with the schema's indexes");
    indexedBodies = bodies();
    // Dropped while the server runs, so both rounds meet the same process and rows. A database
    // given with --db stays like this afterwards, with the users in it.
    db->Open({})->ExecScript("DROP INDEX user_stats_by_xp; DROP INDEX user_stats_by_win");
    run("without them (every user read and sorted)");
    if (bodies() != indexedBodies) Die("the lists differ without the indexes");
    std::printf("\nboth ways give the same lists\n");

    // The server stops before its directory goes. A failed removal is ignored, as the figures are
    // already printed.
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
