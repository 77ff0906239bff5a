// Load driver for ruvak-server: holds many keep-alive connections and measures requests per second, latency
// and the server's CPU time per request, for the presence heartbeat and the profile read. Plain sockets and
// epoll on the driver's side, no HTTP library.
//
//   server_load --server build/release/server/ruvak-server [--before OTHER-BUILD] [--node] --runs 3
//               --server-cpus 0,1 --cpus 2-9 --connections 1000 --users 1000 --rate 25000 --seconds 10
//               --endpoint heartbeat [--db postgresql://...]
//
// The accounts and their sessions are written through the server's store straight into its database before
// the first run (100,000 take seconds, not the minutes that sign-ups would), so each run's servers serve the
// same users. Each run starts every server in turn on the same cores (taskset), loads it and stops it:
// --before (an earlier build of ours), --server, and with --node the heartbeat written on Node.js
// (bench/node/heartbeat.js, two processes; `npm install` in bench/node first), which reads the same
// database. Without --server it loads --host/--port, signing the users up over HTTP.
// --rate 0 runs closed-loop (each connection sends its next request as soon as the answer arrives).
// Latency is measured from the moment a request was due, so a server that falls behind is not flattered.
// With more users than connections each connection takes its users in turn, one request each.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/auth/Crypto.h"
#include "server/store/Store.h"
#include "server/util/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled from the command line by main and then handed by const reference to the other functions.
// main rewrites the port before each server start, so Spawn, Blocking and Load reach the server of
// the current run through the same object.
struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string server;
    std::string before;
    bool node = false;
    // RUVAK_BENCH_DIR has to be a macro holding a string literal, since the path is joined by
    // literal concatenation.
    std::string nodeScript = RUVAK_BENCH_DIR "/node/heartbeat.js";
    std::string serverCpus = "0,1";
    // Cores for the driver itself; empty leaves its affinity as it was inherited.
    std::string cpus;
    // Empty means the SQLite file in the temporary data directory that main creates.
    std::string db;
    // Passed to our builds as --threads and to the Node.js peer as --workers.
    int serverThreads = 2;
    int connections = 1000;
    int users = 0;  // 0 = one per connection
    // Requests per second over all connections together, not per connection.
    double rate = 25000;
    double seconds = 10;
    // Requests due during these seconds are sent and checked, and their errors count, but their
    // latencies are not recorded.
    double warmup = 2;
    int threads = 4;
    int runs = 1;
    std::string endpoint = "heartbeat";
};

// Ends the whole process from whichever thread calls it, which is how a failed sign-up in a helper
// thread stops the run.
[[noreturn]] void Die(const std::string& m) {
    std::fprintf(stderr, "server_load: %s\n", m.c_str());
    std::exit(1);
}

// Opens a TCP connection and returns its descriptor, which the caller must close. A refused
// connection gives -1 because Spawn polls a server that is still starting; failing to get a socket
// at all ends the driver. The host must be a numeric IPv4 address, as no name lookup is done.
int Connect(const std::string& host, int port, bool nonblocking) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) Die("socket: " + std::string(std::strerror(errno)));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this the kernel could hold back a small request while earlier data is
    // unacknowledged, and that delay would show up as server latency.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Switched after connect, so the connect itself blocks and needs no handling of a pending
    // state.
    if (nonblocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Returns the length of a complete HTTP response at the start of `buf`, or 0 when more bytes are needed.
size_t ResponseLength(const std::string& buf, int* status) {
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    // A response without a Content-Length header counts as having an empty body.
    size_t cl = 0;
    // Both spellings are 16 characters long, hence the + 16 below. A match beyond the header end
    // belongs to the body and is not used.
    size_t p = buf.find("Content-Length: ");
    if (p == std::string::npos || p > end) p = buf.find("content-length: ");
    if (p != std::string::npos && p < end) cl = std::strtoul(buf.c_str() + p + 16, nullptr, 10);
    if (buf.size() < end + 4 + cl) return 0;
    // The status code starts after the nine characters of "HTTP/1.1 ".
    if (status) *status = std::atoi(buf.c_str() + 9);
    return end + 4 + cl;
}

// One blocking request on a fresh connection (set-up only).
std::string Blocking(const Options& o, const std::string& request) {
    int fd = Connect(o.host, o.port, false);
    if (fd < 0) return "";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string buf;
    char tmp[8192];
    while (true) {
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) break;
        buf.append(tmp, static_cast<size_t>(n));
        if (ResponseLength(buf, nullptr)) break;
    }
    ::close(fd);
    return buf;
}

// Picks a string value out of JSON by text search, without parsing it: the key must be followed
// directly by a colon and a quote, and escapes are not decoded. A missing key gives an empty
// string.
std::string Field(const std::string& body, const std::string& key) {
    size_t p = body.find("\"" + key + "\":\"");
    if (p == std::string::npos) return "";
    // Skips the key and the four characters around it, so for UserId the value starts 6 + 4 = 10
    // characters after the match.
    p += key.size() + 4;
    return body.substr(p, body.find('"', p) - p);
}

// The token is kept in plain form, as every request has to carry it.
struct User {
    std::string id, token, device;
};

// The state of one keep-alive connection, used by a single worker. It has at most one request
// under way, because the next is scheduled when the answer has been read. The descriptor is not
// closed on destruction; Load does that after the workers have ended.
struct Conn {
    int fd = -1;
    // Pointers into the request list that main builds, so that list must neither change nor go
    // away during a run.
    std::vector<const std::string*> requests;  // its users' requests, sent in turn
    size_t nextRequest = 0;
    // Bytes received but not yet consumed as a complete response.
    std::string in;
    // How much of the current request the kernel has taken; reset for each new request.
    size_t sent = 0;
    Clock::time_point due;  // when the current request was due
};

// Each worker writes to its own instance and Load reads them after joining, so no lock is needed.
struct ThreadResult {
    // Latencies in microseconds, one for each answer whose request was due in the measured time.
    std::vector<uint32_t> micros;
    uint64_t errors = 0;
    uint64_t disconnects = 0;
};

// Turns a list such as "0,2-4" into the set of cores 0, 2, 3 and 4. A part without a dash is a
// range of one core.
cpu_set_t ParseCpus(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t pos = 0;
    while (pos < list.size()) {
        size_t comma = list.find(',', pos);
        std::string part = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t dash = part.find('-');
        int a = std::atoi(part.c_str()),
            b = dash == std::string::npos ? a : std::atoi(part.c_str() + dash + 1);
        for (int c = a; c <= b; ++c)
            CPU_SET(c, &set);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return set;
}

// Sets the affinity of the calling thread. Threads created later inherit it, so main calls this
// before Load starts its workers.
void SetCpus(const std::string& list) {
    if (list.empty()) return;
    cpu_set_t set = ParseCpus(list);
    if (sched_setaffinity(0, sizeof set, &set) != 0) Die("sched_setaffinity failed");
}

// Runs one thread's share of the connections until the stop time. A timer queue says when each
// connection sends next; each round sends what is due, then waits for answers no longer than until
// the next timer. An answer puts its connection back into the queue, so a connection waiting for
// an answer has no timer and a slow server is not sent a second request on it.
void Worker(const Options& o, std::vector<Conn>& conns, Clock::time_point start, Clock::time_point measureFrom,
            Clock::time_point stop, ThreadResult& out) {
    int ep = epoll_create1(0);
    for (size_t i = 0; i < conns.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The index into conns, which finds the connection again when an event arrives. The vector
        // must not change size while the worker runs.
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
    }
    using Item = std::pair<Clock::time_point, size_t>;
    // std::greater turns the queue into a min-heap, so top() is the request due first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> timers;
    // Each connection sends at rate / connections, phases spread evenly over one period.
    double perConn = o.rate > 0 ? o.rate / o.connections : 0;
    // With a rate of 25000 over 1000 connections each sends 25 requests per second, a period of 40
    // ms. A zero period stands for closed-loop mode.
    auto period =
        perConn > 0
            ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perConn))
            : Clock::duration::zero();
    for (size_t i = 0; i < conns.size(); ++i) {
        // A random offset between zero and one period keeps the connections from all sending at
        // the same moment. In closed-loop mode the period is zero, so they all begin at the start
        // time.
        auto phase = period * (static_cast<double>(std::rand()) / RAND_MAX);
        timers.emplace(start + std::chrono::duration_cast<Clock::duration>(phase), i);
    }
    auto send = [&](Conn& c) {
        const std::string& request = *c.requests[c.nextRequest];
        while (c.sent < request.size()) {
            ssize_t n = ::send(c.fd, request.data() + c.sent, request.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the kernel buffer is full: rare with requests this small
            c.sent += static_cast<size_t>(n);
        }
    };
    std::vector<epoll_event> events(256);
    while (true) {
        auto now = Clock::now();
        // Answers still outstanding at this point are left unread and enter no count.
        if (now >= stop) break;
        // One clock reading serves the whole batch; whatever becomes due meanwhile is picked up in
        // the next round.
        while (!timers.empty() && timers.top().first <= now) {
            auto [due, i] = timers.top();
            timers.pop();
            Conn& c = conns[i];
            // The planned time, not the time of sending, so that a request sent late carries its
            // delay in the measured latency.
            c.due = due;
            c.sent = 0;
            send(c);
        }
        // The upper limit of 50 ms lets the loop notice the stop time even when no timer is
        // pending because every connection awaits an answer.
        int timeoutMs = 50;
        if (!timers.empty()) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(timers.top().first - now).count();
            // The wait was rounded down to whole milliseconds: a request due in 0.7 ms gives a
            // timeout of 0, so the loop polls through the last fraction instead of sleeping past
            // the due time.
            timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 50));
        }
        int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), timeoutMs);
        for (int e = 0; e < n; ++e) {
            Conn& c = conns[events[e].data.u64];
            char buf[16384];
            // Reads until the socket has nothing more to give; a large answer may take several
            // passes.
            while (true) {
                ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
                if (r > 0) {
                    c.in.append(buf, static_cast<size_t>(r));
                    continue;
                }
                if (r == 0) {
                    ++out.disconnects;
                    // A closed socket stays readable, so if it remained registered each epoll_wait
                    // would report it again and the disconnect would be counted repeatedly.
                    epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                }
                break;
            }
            int status = 0;
            // Bytes that arrived before a close are still examined here. An incomplete response
            // gives 0 and stays in the buffer for the next event.
            while (size_t len = ResponseLength(c.in, &status)) {
                auto done = Clock::now();
                // find returns npos when the text is missing, which is larger than any length, so
                // one comparison checks both that the text is there and that it lies within this
                // response.
                bool ok = status == 200 && c.in.find("\"Error\":false") < len &&
                          (o.endpoint != "heartbeat" || c.in.find("\"IsAvailable\":\"True\"") < len);
                if (!ok) ++out.errors;
                // Decided by when the request was due, not by when the answer came: a warm-up
                // request answered late stays out of the figures.
                if (c.due >= measureFrom) {
                    auto us = std::chrono::duration_cast<std::chrono::microseconds>(done - c.due).count();
                    // Capped rather than wrapped, so an extreme latency cannot turn into a small
                    // number.
                    out.micros.push_back(static_cast<uint32_t>(std::min<long long>(us, UINT32_MAX)));
                }
                c.in.erase(0, len);
                // With several users the connection moves on to the next one's request and wraps
                // around after the last.
                c.nextRequest = (c.nextRequest + 1) % c.requests.size();
                // Recovers the connection's index from its address, which works because the
                // connections lie in one contiguous vector.
                size_t idx = static_cast<size_t>(&c - conns.data());
                if (period == Clock::duration::zero()) {
                    // Closed-loop: the next request is due at the moment this answer was read.
                    timers.emplace(done, idx);
                } else {
                    // The next request is due one period after this one was; a late answer means it goes out
                    // now.
                    timers.emplace(c.due + period, idx);
                }
            }
        }
    }
    ::close(ep);
}

// The value at rank q in milliseconds, or 0 without samples. For 1000 samples and q = 0.99 the
// index is 0.99 * 999 rounded down, 989, the 990th smallest; q = 1 gives the maximum. nth_element
// reorders the vector without a full sort, which does not disturb later calls on the same vector.
double Percentile(std::vector<uint32_t>& v, double q) {
    if (v.empty()) return 0;
    size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k] / 1000.0;
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed again so that the server can bind the port itself.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// A server under test: our build (its path) or the Node.js peer.
struct Target {
    // Used as the label in the output and as the key for the results; the ratios at the end look
    // for "ours", "before" and "node".
    std::string name;
    // Empty for the peer, whose script comes from the options.
    std::string path;
    bool node = false;
};

// Starts the target on the server cores and returns once it answers HTTP, so Load never connects
// to a server that is not yet listening. taskset replaces itself with the command it is given, so
// the returned pid is that of the server and signals reach it directly.
pid_t Spawn(const Options& o, const Target& t, const std::string& dataDir) {
    std::string listen = "127.0.0.1:" + std::to_string(o.port);
    std::vector<std::string> args = {"taskset", "-c", o.serverCpus};
    if (t.node) {
        // The file name must match the one main seeds. main rejects --node together with --db, so
        // the peer finds the accounts there.
        args.insert(args.end(), {"node", o.nodeScript, "--db", dataDir + "/ruvak.sqlite", "--port",
                                 std::to_string(o.port), "--workers", std::to_string(o.serverThreads)});
    } else {
        args.insert(args.end(), {t.path, "--listen", listen, "--data-dir", dataDir, "--password-cost",
                                 "minimum", "--threads", std::to_string(o.serverThreads), "--log-level",
                                 "warn",
                                 // Every account and connection of the driver comes from one address.
                                 "--signup-limit", "0", "--max-connections-per-address", "0"});
        if (!o.db.empty()) args.insert(args.end(), {"--db", o.db});
    }
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        // The pointers refer to the strings in args, which stay alive until execvp replaces the
        // process.
        for (auto& x : args)
            argv.push_back(x.data());
        argv.push_back(nullptr);
        execvp("taskset", argv.data());
        // Reached when execvp fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers copied from the driver.
        _exit(127);
    }
    // Any HTTP answer means it listens (the Node peer serves only the heartbeat).
    for (int i = 0; i < 400; ++i) {
        std::string r = Blocking(o, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (r.rfind("HTTP/1.1 ", 0) == 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    Die(t.name + " did not come up");
}

// CPU seconds (user, system) of a process and all its descendants, from /proc.
std::pair<double, double> TreeCpu(pid_t root) {
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, std::pair<long long, long long>> ticks;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            // Entries that are not processes have no leading number, become 0 and are skipped.
            pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            // A process can end between the directory read and this open; it is then left out.
            if (!std::getline(f, line)) continue;
            // The process name stands in parentheses and may itself contain spaces or parentheses,
            // so the fields are counted from the last closing one.
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            long long ppid = 0, skip = 0, utime = 0, stime = 0;
            rest >> state >> ppid;
            // Nine fields lie between the parent pid and the user time.
            for (int i = 0; i < 9; ++i)
                rest >> skip;
            rest >> utime >> stime;
            parent[pid] = static_cast<pid_t>(ppid);
            ticks[pid] = {utime, stime};
        }
        closedir(d);
    }
    // The times in /proc are in clock ticks; this is the number of ticks per second.
    double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    double user = 0, sys = 0;
    for (auto& [pid, t] : ticks) {
        // Climbs from each process towards pid 1. With root 500 and a worker 510 started by it,
        // 510 leads to 500 and its ticks are added; root matches at the first step. An unknown
        // parent ends the climb.
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
            if (p != root) continue;
            user += static_cast<double>(t.first) / hz;
            sys += static_cast<double>(t.second) / hz;
            break;
        }
    }
    return {user, sys};
}

// Resident memory of the process tree, in KiB.
long long TreeRssKiB(pid_t root) {
    long long total = 0;
    std::vector<pid_t> todo = {root};
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        std::ifstream status("/proc/" + std::to_string(p) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) total += std::atoll(line.c_str() + 6);
        std::ifstream children("/proc/" + std::to_string(p) + "/task/" + std::to_string(p) + "/children");
        for (pid_t c; children >> c;)
            todo.push_back(c);
    }
    return total;
}

// Builds the complete request once, so that sending it during the measurement costs no formatting.
std::string HeartbeatRequest(const User& u) {
    std::string body = "UserId=" + u.id + "&DeviceId=" + u.device;
    return "POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + u.token +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The users written through the store, each signed in on a device of its own; their tokens are kept here.
std::vector<User> SeedThroughStore(const std::string& url, size_t count, const std::string& run) {
    using namespace rv::server;
    SetLogLevel(LogLevel::Warn);
    InitCrypto();
    Store store(OpenDatabase(url), 1);
    store.Migrate();
    // Hashed once and shared by all accounts: password hashing is slow by design and would
    // otherwise dominate the seeding.
    std::string hash = HashPassword("load-pass", PasswordCost::Minimum);
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    std::vector<User> users(count);
    for (size_t i = 0; i < count; ++i) {
        User& u = users[i];
        std::string name = "l" + run + "_" + std::to_string(i);
        int64_t id = 0;
        if (store.CreateAccount(name, name + "@load.test", hash, now, id) != CreateResult::Created)
            Die("could not create account " + name);
        u.id = std::to_string(id);
        u.device = "load-device-" + std::to_string(i);
        u.token = NewToken();
        // The store receives the hash of the token, while the token itself stays in the user's
        // entry for the requests.
        store.StartSession(id, u.device, TokenHash(u.token), now);
    }
    return users;
}

// Creates the accounts through the running server, with 16 threads each using a fresh connection
// per user.
std::vector<User> SignUpOverHttp(const Options& o, size_t count, const std::string& run) {
    std::vector<User> users(count);
    std::vector<std::thread> makers;
    std::atomic<size_t> nextUser{0};
    for (int t = 0; t < 16; ++t) {
        makers.emplace_back([&] {
            // The atomic counter gives each index to exactly one thread, so the threads write to
            // different entries of users and need no lock. A thread ends when its index is past
            // the last user.
            for (size_t i; (i = nextUser++) < users.size();) {
                User& u = users[i];
                u.device = "load-device-" + std::to_string(i);
                std::string body = "Username=l" + run + "_" + std::to_string(i) + "&Email=l" + run + "_" +
                                   std::to_string(i) + "%40load.test&Password=load-pass&DeviceId=" + u.device;
                std::string r = Blocking(o,
                                         "POST /ApisList/signUp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body);
                u.id = Field(r, "UserId");
                u.token = Field(r, "SessionToken");
                // Any missing user would leave a connection with a request that cannot succeed, so
                // one failure ends the program, showing the start of the answer.
                if (u.id.empty() || u.token.empty()) Die("sign-up failed: " + r.substr(0, 300));
            }
        });
    }
    for (auto& t : makers)
        t.join();
    return users;
}

struct RunResult {
    double rps = 0, p50 = 0, p99 = 0, p999 = 0, max = 0;
    // CPU seconds; both stay 0 when the server was not started by the driver.
    double cpuUser = 0, cpuSys = 0;  // of the server, over the measured seconds
    long long rssKiB = 0;
    uint64_t errors = 0, disconnects = 0;
};

// Opens all connections, runs the workers over the warm-up and the measured time, and merges their
// results. There must be at least as many requests as connections. A serverPid of 0 skips the CPU
// and memory readings.
RunResult Load(const Options& o, const std::vector<std::string>& requests, pid_t serverPid) {
    // No more threads than connections, so no worker is left without one.
    int threads = std::max(1, std::min(o.threads, o.connections));
    std::vector<std::vector<Conn>> perThread(static_cast<size_t>(threads));
    for (int i = 0; i < o.connections; ++i) {
        Conn c;
        c.fd = Connect(o.host, o.port, true);
        if (c.fd < 0) Die("connect failed at connection " + std::to_string(i));
        // Deals the users out in steps of the connection count: with 1000 connections and 2500
        // users, connection 3 takes users 3, 1003 and 2003, and connection 700 takes 700 and 1700.
        // No user is on two connections.
        for (size_t u = static_cast<size_t>(i); u < requests.size(); u += static_cast<size_t>(o.connections))
            c.requests.push_back(&requests[u]);
        // Connections do not all start with their first user, so that the users' beats spread evenly.
        c.nextRequest = static_cast<size_t>(std::rand()) % c.requests.size();
        perThread[static_cast<size_t>(i % threads)].push_back(std::move(c));
    }
    // The 100 ms give the threads time to start and register their sockets before the first
    // request is due.
    auto start = Clock::now() + std::chrono::milliseconds(100);
    auto measureFrom =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.warmup));
    auto stop =
        measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<ThreadResult> results(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(Worker, std::cref(o), std::ref(perThread[static_cast<size_t>(t)]), start,
                             measureFrom, stop, std::ref(results[static_cast<size_t>(t)]));
    RunResult out;
    std::pair<double, double> cpu0{}, cpu1{};
    if (serverPid) {
        // This thread sleeps while the workers send, and takes the CPU readings at the edges of
        // the measured time, so that start-up and warm-up are not charged to the requests.
        std::this_thread::sleep_until(measureFrom);
        cpu0 = TreeCpu(serverPid);
        std::this_thread::sleep_until(stop);
        cpu1 = TreeCpu(serverPid);
        // Read while the connections are still open, so their memory in the server is included.
        out.rssKiB = TreeRssKiB(serverPid);
    }
    for (auto& w : workers)
        w.join();
    std::vector<uint32_t> all;
    for (auto& r : results) {
        all.insert(all.end(), r.micros.begin(), r.micros.end());
        out.errors += r.errors;
        out.disconnects += r.disconnects;
    }
    for (auto& v : perThread)
        for (auto& c : v)
            ::close(c.fd);
    // Counts the answers to requests due in the measured time. When the server keeps up, this
    // comes close to the target rate.
    out.rps = static_cast<double>(all.size()) / o.seconds;
    out.p50 = Percentile(all, 0.50);
    out.p99 = Percentile(all, 0.99);
    out.p999 = Percentile(all, 0.999);
    out.max = Percentile(all, 1.0);
    out.cpuUser = cpu1.first - cpu0.first;
    out.cpuSys = cpu1.second - cpu0.second;
    return out;
}

// Cores are CPU seconds divided by measured seconds. For example, 10 CPU seconds over 10 seconds
// at 25000 requests per second print as 1.00 cores and 10e6 / 250000 = 40 us per request.
void PrintRun(const Options& o, const std::string& name, int run, const RunResult& r) {
    double cpu = r.cpuUser + r.cpuSys;
    std::printf(
        "%-7s run %d: endpoint=%s db=%s connections=%d users=%d target=%s achieved=%.0f req/s p50=%.2f ms "
        "p99=%.2f ms p99.9=%.2f ms max=%.2f ms cpu=%.2f cores (sys %.0f %%) %.1f us/req rss=%.1f MiB "
        "errors=%llu disconnects=%llu\n",
        name.c_str(), run, o.endpoint.c_str(), o.db.empty() ? "sqlite" : "postgresql", o.connections, o.users,
        o.rate > 0 ? (std::to_string(static_cast<long>(o.rate)) + "/s").c_str() : "closed-loop", r.rps, r.p50,
        r.p99, r.p999, r.max, cpu / o.seconds, cpu > 0 ? 100 * r.cpuSys / cpu : 0.0,
        r.rps > 0 ? cpu * 1e6 / (r.rps * o.seconds) : 0.0, static_cast<double>(r.rssKiB) / 1024.0,
        static_cast<unsigned long long>(r.errors), static_cast<unsigned long long>(r.disconnects));
    std::fflush(stdout);
}

// Formats minimum, median and maximum with the same number format, on a copy that it sorts. It
// needs at least one value; for an even count the median is the upper of the two middle ones, so
// 1, 2, 3, 4 gives 3.
std::string Spread(std::vector<double> v, const char* format) {
    std::sort(v.begin(), v.end());
    char buf[128];
    std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(buf, sizeof buf, f.c_str(), v.front(), v[v.size() / 2], v.back());
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as the option's value and moves i past it, so the loop does
        // not read the value as an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Die("missing value for " + a);
            return argv[++i];
        };
        if (a == "--host")
            o.host = next();
        else if (a == "--port")
            o.port = std::atoi(next().c_str());
        else if (a == "--server")
            o.server = next();
        else if (a == "--before")
            o.before = next();
        else if (a == "--node")
            o.node = true;
        else if (a == "--node-script")
            o.nodeScript = next();
        else if (a == "--server-cpus")
            o.serverCpus = next();
        else if (a == "--server-threads")
            o.serverThreads = std::atoi(next().c_str());
        else if (a == "--cpus")
            o.cpus = next();
        else if (a == "--db")
            o.db = next();
        else if (a == "--connections")
            o.connections = std::atoi(next().c_str());
        else if (a == "--users")
            o.users = std::atoi(next().c_str());
        else if (a == "--rate")
            o.rate = std::atof(next().c_str());
        else if (a == "--seconds")
            o.seconds = std::atof(next().c_str());
        else if (a == "--warmup")
            o.warmup = std::atof(next().c_str());
        else if (a == "--threads")
            o.threads = std::atoi(next().c_str());
        else if (a == "--runs")
            o.runs = std::atoi(next().c_str());
        else if (a == "--endpoint")
            o.endpoint = next();
        else {
            std::printf(
                "usage: server_load [--server PATH [--before PATH] [--node [--node-script FILE]] [--runs N] "
                "[--server-cpus LIST] [--server-threads N] [--db URL]] [--host H --port P] [--cpus LIST] "
                "[--connections N] [--users N] [--rate R|0] [--seconds S] [--warmup S] [--threads N] "
                "[--endpoint heartbeat|profile]\n");
            // Asking for help is a success; an unknown option ends with 2, apart from the 1 that a
            // failed run returns.
            return a == "--help" ? 0 : 2;
        }
    }
    if (o.endpoint != "heartbeat" && o.endpoint != "profile") Die("--endpoint is heartbeat or profile");
    if (o.node && (o.endpoint != "heartbeat" || !o.db.empty()))
        Die("the Node.js peer serves the heartbeat on SQLite only");
    if (o.connections <= 0) Die("--connections must be positive");
    if (o.users <= 0) o.users = o.connections;
    // Load gives each connection at least one user and takes a remainder by the number it gave,
    // which must not be zero.
    if (o.users < o.connections) Die("--users must be at least --connections");
    // Writing to a connection the server has closed then returns an error instead of ending the
    // driver.
    signal(SIGPIPE, SIG_IGN);
    // Raises the limit on open files to the highest allowed, since each connection needs a
    // descriptor. The servers started later inherit it.
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);

    // The order here is the order in which the servers run within each round.
    std::vector<Target> targets;
    if (!o.before.empty()) targets.push_back({"before", o.before, false});
    if (!o.server.empty()) targets.push_back({"ours", o.server, false});
    if (o.node) targets.push_back({"node", "", true});
    if (targets.empty() && o.port == 0) Die("give --server or --port");

    // A number from the clock that goes into the account names, to keep them apart from those of
    // earlier invocations in the same database.
    std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 100000000);
    std::string dataDir;
    std::vector<User> users;
    auto seedStart = Clock::now();
    if (!targets.empty()) {
        // On tmpfs where there is one: the seeding's many small commits then cost no disk flushes.
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string dir = base + "/ruvak-load-XXXXXX";
        // mkdtemp replaces the X characters in place, so dir holds the real name only after this
        // call.
        if (!mkdtemp(dir.data())) Die("mkdtemp failed");
        dataDir = dir;
        std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
        std::string url = o.db.empty() ? "sqlite:" + dataDir + "/ruvak.sqlite" : o.db;
        users = SeedThroughStore(url, static_cast<size_t>(o.users), run);
    } else {
        users = SignUpOverHttp(o, static_cast<size_t>(o.users), run);
    }
    std::fprintf(stderr, "server_load: %d users ready in %.1f s\n", o.users,
                 std::chrono::duration<double>(Clock::now() - seedStart).count());
    // Done after the seeding, which may thus use all cores. The servers are not held to these
    // cores, as taskset sets their own.
    SetCpus(o.cpus);

    // Complete before the first Load and unchanged afterwards, because the connections keep
    // pointers to these strings. Entry i belongs to user i.
    std::vector<std::string> requests;
    requests.reserve(users.size());
    for (size_t i = 0; i < users.size(); ++i) {
        if (o.endpoint == "heartbeat") {
            requests.push_back(HeartbeatRequest(users[i]));
        } else {
            // Another user's profile, as the waiting table reads its opponents.
            const User& other = users[(i + 1) % users.size()];
            requests.push_back("GET /v2/users/" + other.id + "/ HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                               users[i].token + "\r\n\r\n");
        }
    }

    bool failed = false;
    // A server that was already running gets a single load run, whatever --runs says.
    if (targets.empty()) {
        RunResult r = Load(o, requests, 0);
        PrintRun(o, "server", 1, r);
        return r.errors || r.disconnects ? 1 : 0;
    }
    std::map<std::string, std::vector<RunResult>> byTarget;
    // Every round runs all targets one after another, so slow changes in the machine's state
    // affect them alike, rather than one target getting all the early runs.
    for (int k = 1; k <= o.runs; ++k) {
        for (const Target& t : targets) {
            o.port = FreePort();
            pid_t pid = Spawn(o, t, dataDir);
            RunResult r = Load(o, requests, pid);
            kill(pid, SIGTERM);
            // Waits until the server has really ended, so that it no longer uses the cores or the
            // database when the next one starts.
            waitpid(pid, nullptr, 0);
            PrintRun(o, t.name, k, r);
            // Errors or disconnects in any run make the exit status 1, but the remaining runs
            // still go ahead.
            failed = failed || r.errors || r.disconnects;
            byTarget[t.name].push_back(r);
        }
    }
    if (o.runs > 1 || targets.size() > 1) {
        std::printf("min / median / max over %d runs:\n", o.runs);
        for (const Target& t : targets) {
            const auto& rs = byTarget[t.name];
            std::vector<double> rps, p50, p99, cpu, us, sys, rss;
            for (const auto& r : rs) {
                double c = r.cpuUser + r.cpuSys;
                rps.push_back(r.rps);
                p50.push_back(r.p50);
                p99.push_back(r.p99);
                cpu.push_back(c / o.seconds);
                us.push_back(r.rps > 0 ? c * 1e6 / (r.rps * o.seconds) : 0);
                sys.push_back(c > 0 ? 100 * r.cpuSys / c : 0);
                rss.push_back(static_cast<double>(r.rssKiB) / 1024.0);
            }
            std::printf("  %-7s req/s %s | p50 %s ms | p99 %s ms | cpu %s cores | %s us/req | sys %s %% | rss %s MiB\n",
                        t.name.c_str(), Spread(rps, "%.0f").c_str(), Spread(p50, "%.2f").c_str(),
                        Spread(p99, "%.2f").c_str(), Spread(cpu, "%.2f").c_str(), Spread(us, "%.1f").c_str(),
                        Spread(sys, "%.0f").c_str(), Spread(rss, "%.1f").c_str());
        }
        // Ratios run by run (the servers of one run ran back to back), against the peer and the earlier build.
        for (const char* base : {"node", "before"}) {
            // Checked with count because operator[] would add an empty entry for a target that was
            // not run.
            if (!byTarget.count(base) || !byTarget.count("ours")) continue;
            std::vector<double> ratio, p99ratio, cpuRatio;
            for (size_t k = 0; k < static_cast<size_t>(o.runs); ++k) {
                // Each target adds one result per round, so index k means the same round in both
                // lists.
                const RunResult& a = byTarget["ours"][k];
                const RunResult& b = byTarget[base][k];
                ratio.push_back(b.rps > 0 ? a.rps / b.rps : 0);
                p99ratio.push_back(b.p99 > 0 ? a.p99 / b.p99 : 0);
                // CPU seconds over the request rate. The measured time is the same for both
                // servers and cancels out in the ratio: 10 against 15 CPU seconds at equal rates
                // gives 0.67.
                double ca = a.rps > 0 ? (a.cpuUser + a.cpuSys) / a.rps : 0;
                double cb = b.rps > 0 ? (b.cpuUser + b.cpuSys) / b.rps : 0;
                cpuRatio.push_back(cb > 0 ? ca / cb : 0);
            }
            std::printf("  ours/%s: req/s %s | p99 %s | cpu per request %s\n", base, Spread(ratio, "%.2f").c_str(),
                        Spread(p99ratio, "%.2f").c_str(), Spread(cpuRatio, "%.2f").c_str());
        }
    }
    // With an error code instead of an exception, a failed clean-up does not change the exit
    // status. Accounts written to a database given by --db stay there.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return failed ? 1 : 0;
}
