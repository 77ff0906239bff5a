// Load driver for ruvak-server: holds many keep-alive connections and measures requests per second and
// latency of the presence heartbeat and the profile read. Plain sockets and epoll, no HTTP library.
//
//   server_load --server build/release/server/ruvak-server --server-cpus 0,1 --cpus 2-9
//               --connections 1000 --rate 25000 --seconds 10 --endpoint heartbeat [--db postgresql://...]
//
// With --server it starts the server itself (pinned with taskset, Argon2 at its minimum so that creating
// the test accounts is quick) and stops it afterwards; otherwise it loads --host/--port.
// --rate 0 runs closed-loop (each connection sends its next request as soon as the answer arrives).
// Latency is measured from the moment a request was due, so a server that falls behind is not flattered.
#include <arpa/inet.h>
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
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string server;
    std::string serverCpus = "0,1";
    std::string cpus;
    std::string db;
    int serverThreads = 2;
    int connections = 1000;
    double rate = 25000;
    double seconds = 10;
    double warmup = 2;
    int threads = 4;
    std::string endpoint = "heartbeat";
};

[[noreturn]] void Die(const std::string& m) {
    std::fprintf(stderr, "server_load: %s\n", m.c_str());
    std::exit(1);
}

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
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (nonblocking) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Returns the length of a complete HTTP response at the start of `buf`, or 0 when more bytes are needed.
size_t ResponseLength(const std::string& buf, int* status) {
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t cl = 0;
    size_t p = buf.find("Content-Length: ");
    if (p == std::string::npos || p > end) p = buf.find("content-length: ");
    if (p != std::string::npos && p < end) cl = std::strtoul(buf.c_str() + p + 16, nullptr, 10);
    if (buf.size() < end + 4 + cl) return 0;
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

std::string Field(const std::string& body, const std::string& key) {
    size_t p = body.find("\"" + key + "\":\"");
    if (p == std::string::npos) return "";
    p += key.size() + 4;
    return body.substr(p, body.find('"', p) - p);
}

struct User {
    std::string id, token, device;
};

struct Conn {
    int fd = -1;
    size_t user = 0;
    std::string request;
    std::string in;
    size_t sent = 0;
    bool waiting = false;   // a request is out
    Clock::time_point due;  // when the current request was due
};

struct ThreadResult {
    std::vector<uint32_t> micros;
    uint64_t errors = 0;
    uint64_t disconnects = 0;
};

void SetCpus(const std::string& list) {
    if (list.empty()) return;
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
    if (sched_setaffinity(0, sizeof set, &set) != 0) Die("sched_setaffinity failed");
}

void Worker(const Options& o, std::vector<Conn>& conns, const std::vector<User>& users,
            Clock::time_point start, Clock::time_point measureFrom, Clock::time_point stop,
            ThreadResult& out) {
    (void)users;
    int ep = epoll_create1(0);
    for (size_t i = 0; i < conns.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
    }
    using Item = std::pair<Clock::time_point, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> timers;
    // Each connection sends at rate / connections, phases spread evenly over one period.
    double perConn = o.rate > 0 ? o.rate / o.connections : 0;
    auto period =
        perConn > 0
            ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perConn))
            : Clock::duration::zero();
    for (size_t i = 0; i < conns.size(); ++i) {
        auto phase = period * (static_cast<double>(std::rand()) / RAND_MAX);
        timers.emplace(start + std::chrono::duration_cast<Clock::duration>(phase), i);
    }
    auto send = [&](Conn& c) {
        while (c.sent < c.request.size()) {
            ssize_t n = ::send(c.fd, c.request.data() + c.sent, c.request.size() - c.sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the kernel buffer is full: rare with requests this small
            c.sent += static_cast<size_t>(n);
        }
    };
    std::vector<epoll_event> events(256);
    while (true) {
        auto now = Clock::now();
        if (now >= stop) break;
        while (!timers.empty() && timers.top().first <= now) {
            auto [due, i] = timers.top();
            timers.pop();
            Conn& c = conns[i];
            c.due = due;
            c.sent = 0;
            c.waiting = true;
            send(c);
        }
        int timeoutMs = 50;
        if (!timers.empty()) {
            auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(timers.top().first - now).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(wait, 0, 50));
        }
        int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), timeoutMs);
        for (int e = 0; e < n; ++e) {
            Conn& c = conns[events[e].data.u64];
            char buf[16384];
            while (true) {
                ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
                if (r > 0) {
                    c.in.append(buf, static_cast<size_t>(r));
                    continue;
                }
                if (r == 0) {
                    ++out.disconnects;
                    epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                    c.waiting = false;
                }
                break;
            }
            int status = 0;
            while (size_t len = ResponseLength(c.in, &status)) {
                auto done = Clock::now();
                bool ok = status == 200 && c.in.find("\"Error\":false") < len;
                if (!ok) ++out.errors;
                if (c.due >= measureFrom) {
                    auto us = std::chrono::duration_cast<std::chrono::microseconds>(done - c.due).count();
                    out.micros.push_back(static_cast<uint32_t>(std::min<long long>(us, UINT32_MAX)));
                }
                c.in.erase(0, len);
                c.waiting = false;
                size_t idx = static_cast<size_t>(&c - conns.data());
                if (period == Clock::duration::zero()) {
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

std::string Percentile(std::vector<uint32_t>& v, double q) {
    if (v.empty()) return "-";
    size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f ms", v[k] / 1000.0);
    return buf;
}

std::string gServerDir;  // the started server's data folder, removed at the end

pid_t StartServer(Options& o) {
    // A free port: bind to 0, read it back, release it.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    o.port = ntohs(a.sin_port);
    ::close(s);
    char dir[] = "/tmp/ruvak-load-XXXXXX";
    if (!mkdtemp(dir)) Die("mkdtemp failed");
    gServerDir = dir;
    pid_t pid = fork();
    if (pid == 0) {
        std::string listen = "127.0.0.1:" + std::to_string(o.port);
        std::string threads = std::to_string(o.serverThreads);
        std::vector<std::string> args = {"taskset", "-c", o.serverCpus, o.server, "--listen", listen,
                                         "--data-dir", dir, "--password-cost", "minimum", "--threads",
                                         threads, "--log-level", "warn",
                                         // Every account and connection of the driver comes from one address.
                                         "--signup-limit", "0", "--max-connections-per-address", "0"};
        if (!o.db.empty()) {
            args.push_back("--db");
            args.push_back(o.db);
        }
        std::vector<char*> argv;
        for (auto& x : args)
            argv.push_back(x.data());
        argv.push_back(nullptr);
        execvp("taskset", argv.data());
        _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
        std::string r = Blocking(o, "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (r.find(" 200 ") != std::string::npos) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    Die("the server did not come up");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
        else if (a == "--rate")
            o.rate = std::atof(next().c_str());
        else if (a == "--seconds")
            o.seconds = std::atof(next().c_str());
        else if (a == "--warmup")
            o.warmup = std::atof(next().c_str());
        else if (a == "--threads")
            o.threads = std::atoi(next().c_str());
        else if (a == "--endpoint")
            o.endpoint = next();
        else {
            std::printf(
                "usage: server_load [--server PATH [--server-cpus LIST] [--server-threads N] [--db URL]] "
                "[--host H --port P] [--cpus LIST] [--connections N] [--rate R|0] [--seconds S] [--warmup S] "
                "[--threads N] [--endpoint heartbeat|profile]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    if (o.endpoint != "heartbeat" && o.endpoint != "profile") Die("--endpoint is heartbeat or profile");
    signal(SIGPIPE, SIG_IGN);
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);

    pid_t serverPid = 0;
    if (!o.server.empty()) serverPid = StartServer(o);
    if (o.port == 0) Die("give --port or --server");
    SetCpus(o.cpus);

    // One account per connection; made in parallel so set-up stays short.
    std::vector<User> users(static_cast<size_t>(o.connections));
    std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 100000000);
    {
        std::vector<std::thread> makers;
        std::atomic<size_t> nextUser{0};
        for (int t = 0; t < 16; ++t) {
            makers.emplace_back([&] {
                for (size_t i; (i = nextUser++) < users.size();) {
                    User& u = users[i];
                    u.device = "load-device-" + std::to_string(i);
                    std::string body = "Username=l" + run + "_" + std::to_string(i) + "&Email=l" + run + "_" +
                                       std::to_string(i) +
                                       "%40load.test&Password=load-pass&DeviceId=" + u.device;
                    std::string r =
                        Blocking(o,
                                 "POST /ApisList/signUp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body);
                    u.id = Field(r, "UserId");
                    u.token = Field(r, "SessionToken");
                    if (u.id.empty() || u.token.empty()) Die("sign-up failed: " + r.substr(0, 300));
                }
            });
        }
        for (auto& t : makers)
            t.join();
    }

    int threads = std::max(1, std::min(o.threads, o.connections));
    std::vector<std::vector<Conn>> perThread(static_cast<size_t>(threads));
    for (int i = 0; i < o.connections; ++i) {
        Conn c;
        c.user = static_cast<size_t>(i);
        c.fd = Connect(o.host, o.port, true);
        if (c.fd < 0) Die("connect failed at connection " + std::to_string(i));
        const User& u = users[c.user];
        if (o.endpoint == "heartbeat") {
            std::string body = "UserId=" + u.id + "&DeviceId=" + u.device;
            c.request = "POST /ApisList/lastSeen HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + u.token +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
        } else {
            // Another user's profile, as the waiting table reads its opponents.
            const User& other = users[(c.user + 1) % users.size()];
            c.request = "GET /v2/users/" + other.id + "/ HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                        u.token + "\r\n\r\n";
        }
        perThread[static_cast<size_t>(i % threads)].push_back(std::move(c));
    }

    auto start = Clock::now() + std::chrono::milliseconds(100);
    auto measureFrom =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.warmup));
    auto stop =
        measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<ThreadResult> results(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(Worker, std::cref(o), std::ref(perThread[static_cast<size_t>(t)]),
                             std::cref(users), start, measureFrom, stop,
                             std::ref(results[static_cast<size_t>(t)]));
    for (auto& w : workers)
        w.join();

    std::vector<uint32_t> all;
    uint64_t errors = 0, disconnects = 0;
    for (auto& r : results) {
        all.insert(all.end(), r.micros.begin(), r.micros.end());
        errors += r.errors;
        disconnects += r.disconnects;
    }
    for (auto& v : perThread)
        for (auto& c : v)
            ::close(c.fd);
    double rps = static_cast<double>(all.size()) / o.seconds;
    std::printf(
        "endpoint=%s db=%s connections=%d target=%s achieved=%.0f req/s p50=%s p99=%s p99.9=%s max=%s "
        "errors=%llu disconnects=%llu\n",
        o.endpoint.c_str(), o.db.empty() ? "sqlite" : "postgresql", o.connections,
        o.rate > 0 ? (std::to_string(static_cast<long>(o.rate)) + "/s").c_str() : "closed-loop", rps,
        Percentile(all, 0.50).c_str(), Percentile(all, 0.99).c_str(), Percentile(all, 0.999).c_str(),
        Percentile(all, 1.0).c_str(), static_cast<unsigned long long>(errors),
        static_cast<unsigned long long>(disconnects));
    if (serverPid) {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(gServerDir, ec);
    }
    return errors || disconnects ? 1 : 0;
}
