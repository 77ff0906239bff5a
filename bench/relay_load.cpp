// Load benchmark of the realtime room relay: rooms of 4 clients on loopback, each client sending remote
// calls to the 3 others, once at the pace of a card game and once as fast as the relay lets it (a window
// of calls waiting for their acknowledgement). Runs our relay (relay_server) and the same relay written on
// Node.js with ws (bench/node/relay.js) one after the other under the same load, each server pinned to its
// own cores and this driver to others, and prints the figures side by side: calls delivered per second,
// median and 99th-percentile delivery latency, server CPU, and server memory per connection. "beast" is our
// relay with Beast's websocket::stream doing the framing (one write per message) instead of our own.
//
// Usage: relay_load [--rooms 1000] [--seconds 10] [--warmup 2] [--modes pace,max] [--relays cpp,beast,node]
//                   [--window 8] [--pace-ms 1000] [--threads 8] [--server-cpus 0,1] [--load-cpus 2-9]
//                   [--cpp "CMD"] [--node "CMD"]
// Needs `taskset` and, for the Node relay, `npm install` in bench/node.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed on to the relay, which so runs with this driver's environment.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Sender and receiver live in this one process, so times from the steady clock can be subtracted
// from each other.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The order counts: clients go on sending while the phase is below kDrain.
enum Phase { kConnecting, kWarmup, kMeasure, kDrain };
std::atomic<int> gPhase{kConnecting};
std::atomic<int> gJoined{0};
std::atomic<int> gFailed{0};
// Clients that have started but neither joined nor failed; Run holds back new ones by it.
std::atomic<int> gPending{0};

// Delivery latencies in fixed buckets (10 us up to 100 ms, then 1 ms up to 60 s): recording never allocates,
// so a driver thread never pauses and holds up the clients it reads for.
struct alignas(64) Stats {
    // A delivery of 250 us goes to bucket 25 and one of 150 ms to bucket 10050. The one extra
    // bucket at the end takes whatever is slower than the range.
    static constexpr size_t kFine = 10000, kCoarse = 60000;
    uint64_t delivered = 0;
    uint64_t sent = 0;
    std::vector<uint32_t> buckets = std::vector<uint32_t>(kFine + kCoarse + 1);
    void Record(int64_t us) {
        size_t b =
            us < 100000 ? size_t(us / 10) : std::min(kFine + size_t((us - 100000) / 1000), kFine + kCoarse);
        ++buckets[b];
    }
    // Gives the middle of a bucket: 0.255 ms for bucket 25 and 150.5 ms for bucket 10050.
    static double BucketMs(size_t b) {
        return b < kFine ? double(b) * 0.01 + 0.005 : 100.0 + double(b - kFine) + 0.5;
    }
};

struct Load {
    uint16_t port = 0;
    bool max = false;  // as fast as allowed, else at the pace of a game
    int window = 8;
    int paceMs = 1000;
};

// One player, driven by callbacks on a single io_context that one thread runs, so its fields need
// no lock. It says hello, joins its room on the welcome, and then waits for Go. The Stats and Load
// it refers to must outlive its callbacks.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& io, Stats& stats, const Load& load, int user, int room)
        : ws_(io),
          timer_(io),
          stats_(stats),
          load_(load),
          user_(user),
          room_(room),
          rng_(uint64_t(user) * 7919) {}

    void Start() {
        // Raised on the client's thread and lowered once, by the join or by Fail.
        ++gPending;
        tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), load_.port);
        beast::get_lowest_layer(ws_).async_connect(ep, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Fail();
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ignored);
            std::string token = "Bearer u" + std::to_string(self->user_);
            self->ws_.set_option(websocket::stream_base::decorator(
                [token](websocket::request_type& r) { r.set(beast::http::field::authorization, token); }));
            self->ws_.async_handshake("127.0.0.1", "/realtime", [self](beast::error_code ec) {
                if (ec) return self->Fail();
                self->ws_.auto_fragment(false);
                self->Write(R"({"op":"hello","v":1})");
                self->Read();
            });
        });
    }

    // Called on the client's thread once the measured phases begin.
    void Go() {
        if (load_.max) {
            // Fills the window once; after that each acknowledgement sends the next call, so the
            // number in flight stays at the window.
            while (inflight_ < load_.window)
                SendCall();
        } else {
            Arm();
        }
    }

    void Close() {
        beast::error_code ignored;
        // The pending read fails on the closed socket and is not renewed, which ends the client's
        // loop.
        beast::get_lowest_layer(ws_).socket().close(ignored);
        timer_.cancel();
    }

private:
    void Fail() {
        // A read and a write can both fail, so only the first counts. A client lost after joining
        // is not added to gFailed, since it is already in gJoined.
        if (done_) return;
        done_ = true;
        if (!joined_) {
            ++gFailed;
            --gPending;
        }
    }

    void Read() {
        ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Fail();
            auto d = self->buf_.data();
            self->OnFrame(std::string_view(static_cast<const char*>(d.data()), d.size()));
            self->buf_.consume(self->buf_.size());
            self->Read();
        });
    }

    void OnFrame(std::string_view f) {
        // Calls and acknowledgements are nearly all the traffic, so they are told apart by their
        // first bytes without parsing JSON. This relies on the relay writing "op" first and
        // without blanks.
        if (f.rfind(R"({"op":"rpc")", 0) == 0) {
            size_t p = f.find(R"("args":[8,")");
            if (p == std::string_view::npos) return;
            // The text searched for is 11 characters long, so the sender's time starts right after
            // it, and strtoll stops at the closing quote.
            int64_t sentNs = std::strtoll(f.data() + p + 11, nullptr, 10);
            // Counted by arrival: a call sent in the warm-up and delivered in the measured phase
            // is included.
            if (gPhase.load(std::memory_order_relaxed) == kMeasure) {
                ++stats_.delivered;
                stats_.Record(std::max<int64_t>(0, (NowNs() - sentNs) / 1000));
            }
            return;
        }
        if (f.rfind(R"({"op":"ack")", 0) == 0) {
            --inflight_;
            // In pace mode the timer alone decides when to send, so an acknowledgement only lowers
            // the count.
            if (load_.max && gPhase.load(std::memory_order_relaxed) < kDrain) SendCall();
            return;
        }
        // Parsed without exceptions: a malformed frame gives no object, leaves op empty and is
        // ignored.
        auto j = nlohmann::json::parse(f, nullptr, false);
        std::string op = j.is_object() ? j.value("op", "") : "";
        if (op == "welcome") {
            // The four clients of a room send the same name, so whichever comes first creates it
            // and the others join.
            Write(R"({"op":"join_or_create","name":"bench-)" + std::to_string(room_) +
                  R"(","visible":false,"max":4,"seq":1})");
        } else if (op == "joined") {
            int actor = j.value("actor", 0);
            // Calls are addressed to a view, so the client looks for the object that it owns
            // itself.
            for (auto& o : j["objects"])
                if (o.value("owner", 0) == actor) view_ = o.value("view", 0);
            joined_ = true;
            ++gJoined;
            --gPending;
        } else if (op == "error") {
            Fail();
        }
    }

    // Puts the sending time into the call's arguments, so each receiver can work out the latency
    // from the frame alone. The join used seq 1, so the first call carries 2.
    void SendCall() {
        ++inflight_;
        ++stats_.sent;
        Write(R"({"op":"rpc","view":)" + std::to_string(view_) + R"(,"method":"OnDoAction","args":[8,")" +
              std::to_string(NowNs()) + R"("],"seq":)" + std::to_string(++seq_) + "}");
    }

    void Arm() {
        // A game's pace: one call per player per `paceMs` on average, at random moments.
        std::uniform_int_distribution<int> d(load_.paceMs / 2, load_.paceMs * 3 / 2);
        // With paceMs at 1000 the wait is between 500 and 1500 ms. The generator is seeded from
        // the user number, so each client draws the same waits in every run.
        timer_.expires_after(std::chrono::milliseconds(d(rng_)));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            // Close cancels the timer, which arrives here as an error and ends the chain.
            if (ec || gPhase.load() >= kDrain) return;
            self->SendCall();
            self->Arm();
        });
    }

    void Write(std::string s) {
        // The write under way refers to the front string, so it must stay in place until the write
        // is done; adding at the back of a deque does not move it.
        out_.push_back(std::move(s));
        if (!writing_) WriteNext();
    }
    void WriteNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(out_.front()),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                            self->writing_ = false;
                            // Popped only now that the write no longer reads it, and before
                            // WriteNext takes the new front.
                            self->out_.pop_front();
                            if (ec) return self->Fail();
                            if (!self->out_.empty()) self->WriteNext();
                        });
    }

    websocket::stream<beast::tcp_stream> ws_;
    asio::steady_timer timer_;
    beast::flat_buffer buf_;
    std::deque<std::string> out_;
    Stats& stats_;
    const Load& load_;
    int user_, room_;
    int view_ = 0;
    int inflight_ = 0;
    int64_t seq_ = 1;
    bool writing_ = false;
    bool joined_ = false;
    bool done_ = false;
    std::mt19937 rng_;
};

// ---- the server under test ------------------------------------------------------------------------------

struct ServerProcess {
    // Zero means that nothing was started; a port of zero means that the relay never announced
    // one.
    pid_t pid = 0;
    uint16_t port = 0;
};

std::vector<std::string> Split(const std::string& s) {
    // Splits at blanks only and knows no quotes, so an argument with a blank inside cannot be
    // given.
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

ServerProcess Spawn(const std::string& cmd, const std::string& cpus) {
    // taskset replaces itself with the command it is given, so the pid kept here is the relay's
    // own and serves for its memory, CPU time and signals.
    std::vector<std::string> words = {"taskset", "-c", cpus};
    for (auto& w : Split(cmd))
        words.push_back(w);
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not change until the process is
    // spawned.
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The relay's standard output goes into the pipe, where its port is read; its error output
    // stays on the terminal.
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    ServerProcess sp;
    if (posix_spawnp(&sp.pid, "taskset", &fa, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start: %s\n", cmd.c_str());
        return {};
    }
    // With this end still open here, the loop below would never see the end of the output of a
    // relay that exits early.
    close(pipefd[1]);
    FILE* f = fdopen(pipefd[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned port = 0;
        // Lines before the announcement are skipped. "listening 4000" gives port 4000.
        if (std::sscanf(line, "listening %u", &port) == 1) {
            sp.port = uint16_t(port);
            break;
        }
    }
    // The rest of its output is not ours to read; keep the pipe open so that it can still write.
    return sp;
}

void Stop(ServerProcess& sp) {
    // A pid of 0 would make kill signal this driver's own process group.
    if (!sp.pid) return;
    kill(sp.pid, SIGTERM);
    // Gives the relay 100 waits of 20 ms, about two seconds, to end by itself before it is killed.
    // Either way it is waited for, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(sp.pid, nullptr, WNOHANG) == sp.pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(sp.pid, SIGKILL);
    waitpid(sp.pid, nullptr, 0);
}

long RssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // The kernel gives this figure in KiB, and atol skips the blanks after the name. A process
    // that is gone gives 0.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// CPU seconds the process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program's name in brackets and may itself hold blanks or brackets,
    // so counting starts after the last bracket, at field 3.
    size_t p = s.rfind(')');
    if (p == std::string::npos) return 0;
    std::istringstream rest(s.substr(p + 2));
    std::string field;
    unsigned long long ut = 0, st = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        // Fields 14 and 15 are the user and system time in clock ticks. At 100 ticks a second, 200
        // and 50 make 2.5 s.
        if (i == 14) ut = std::stoull(field);
        if (i == 15) st = std::stoull(field);
    }
    return double(ut + st) / double(sysconf(_SC_CLK_TCK));
}

// Reads a list like "0,4-6", which here means processors 0, 4, 5 and 6.
void PinTo(const std::string& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::istringstream in(cpus);
    for (std::string part; std::getline(in, part, ',');) {
        int a = 0, b = 0;
        if (std::sscanf(part.c_str(), "%d-%d", &a, &b) == 2)
            for (int c = a; c <= b; ++c)
                CPU_SET(c, &set);
        else if (std::sscanf(part.c_str(), "%d", &a) == 1)
            CPU_SET(a, &set);
    }
    // The 0 means the calling thread; threads it starts later inherit the setting.
    sched_setaffinity(0, sizeof set, &set);
}

struct Result {
    std::string relay, mode;
    int connections = 0;
    double deliveredPerSec = 0, p50Ms = 0, p99Ms = 0, cpu = 0, kibPerConn = 0;
    int failed = 0;
};

// Makes one run: starts the relay, connects all clients, measures idle memory, warms up, measures,
// and takes everything down before it adds up the counters. A relay that does not start gives a
// row of zeros.
Result Run(const std::string& relay, const std::string& cmd, bool max, int rooms, double warmup,
           double seconds, int window, int paceMs, int threads, const std::string& serverCpus) {
    Result r{relay, max ? "max" : "pace"};
    ServerProcess sp = Spawn(cmd, serverCpus);
    if (!sp.port) {
        std::fprintf(stderr, "%s did not start\n", relay.c_str());
        Stop(sp);
        return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long rssBase = RssKiB(sp.pid);
    // These are shared by all runs and are set back before the new clients exist.
    gPhase = kConnecting;
    gJoined = 0;
    gFailed = 0;
    gPending = 0;

    Load load{sp.port, max, window, paceMs};
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>>> guards;
    // One per thread, so recording needs neither locks nor atomics.
    std::vector<Stats> stats(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        ios.push_back(std::make_unique<asio::io_context>(1));
        // Without a guard, run() would return at once, since no client has posted work yet.
        guards.push_back(std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
            ios.back()->get_executor()));
    }
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] { ios[size_t(t)]->run(); });

    std::vector<std::shared_ptr<Client>> clients;
    int n = rooms * 4;
    for (int i = 0; i < n; ++i) {
        size_t t = size_t(i % threads);
        // Client 5 of 8 threads, for instance, is user 6 in room 1 on thread 5, so the members of
        // a room are spread over the threads.
        clients.push_back(std::make_shared<Client>(*ios[t], stats[t], load, i + 1, i / 4));
    }
    for (int i = 0; i < n; ++i) {
        // Keeps about 200 clients joining at a time, so the relay is not met by all of them at
        // once. The count rises only when Start runs, so it can go a little over.
        while (gPending.load() > 200)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto c = clients[size_t(i)];
        asio::post(*ios[size_t(i % threads)], [c] { c->Start(); });
    }
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (gJoined.load() + gFailed.load() < n && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    r.connections = gJoined.load();
    // Includes clients still waiting when the 60 seconds are over, not just those that reported an
    // error.
    r.failed = n - gJoined.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long rssJoined = RssKiB(sp.pid);
    // Taken before a call is sent, so it is the cost of an idle, joined client: 50000 KiB more for
    // 4000 clients makes 12.5.
    r.kibPerConn = r.connections ? double(rssJoined - rssBase) / r.connections : 0;

    gPhase = kWarmup;
    for (int i = 0; i < n; ++i) {
        auto c = clients[size_t(i)];
        asio::post(*ios[size_t(i % threads)], [c] { c->Go(); });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    // Read after the warm-up, so that connecting and warming up are left out of the CPU figure.
    double cpu0 = CpuSeconds(sp.pid);
    auto t0 = Clock::now();
    gPhase = kMeasure;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    gPhase = kDrain;
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    // In cores: 1.5 means that one and a half processors were busy throughout.
    r.cpu = (CpuSeconds(sp.pid) - cpu0) / elapsed;

    // Let the measured phase settle before reading the counters on their threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < n; ++i) {
        auto c = clients[size_t(i)];
        // Posted because the socket and timer belong to the client's own thread.
        asio::post(*ios[size_t(i % threads)], [c] { c->Close(); });
    }
    Stop(sp);
    guards.clear();
    // Dropping the guards lets run() return when its work is done; stop() makes it return even
    // with work pending.
    for (auto& io : ios)
        io->stop();
    // After the joins no thread writes to the Stats any more, so they can be read below without a
    // lock.
    for (auto& th : pool)
        th.join();
    clients.clear();

    std::vector<uint64_t> all(Stats::kFine + Stats::kCoarse + 1);
    uint64_t delivered = 0;
    for (auto& s : stats) {
        delivered += s.delivered;
        for (size_t b = 0; b < all.size(); ++b)
            all[b] += s.buckets[b];
    }
    r.deliveredPerSec = double(delivered) / elapsed;
    auto at = [&](double q) {
        uint64_t want = uint64_t(q * double(delivered)), seen = 0;
        // Adds up the buckets until the sum passes the wanted rank: for p99 of 1000 deliveries
        // that is the bucket holding the 991st.
        for (size_t b = 0; b < all.size(); ++b)
            if ((seen += all[b]) > want) return Stats::BucketMs(b);
        return 0.0;
    };
    if (delivered) {
        r.p50Ms = at(0.50);
        r.p99Ms = at(0.99);
    }
    return r;
}

const char* Arg(int argc, char** argv, const char* name, const char* def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    // The default's pointer is handed back as it is, so the result must be copied or converted
    // before the default goes out of scope, as main does in each call.
    return def;
}

std::string SelfDir(const char* argv0) {
    char buf[4096];
    // Finds the program itself, so relay_server is looked for beside it whatever the working
    // directory. readlink adds no closing zero, hence the length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n > 0 ? std::string(buf, size_t(n)) : std::string(argv0);
    return p.substr(0, p.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a connection that the relay has closed must come back as an error and not kill
    // the driver.
    signal(SIGPIPE, SIG_IGN);
    int rooms = std::atoi(Arg(argc, argv, "--rooms", "1000"));
    double seconds = std::atof(Arg(argc, argv, "--seconds", "10"));
    double warmup = std::atof(Arg(argc, argv, "--warmup", "2"));
    int window = std::atoi(Arg(argc, argv, "--window", "8"));
    int paceMs = std::atoi(Arg(argc, argv, "--pace-ms", "1000"));
    int threads = std::atoi(Arg(argc, argv, "--threads", "8"));
    std::string modes = Arg(argc, argv, "--modes", "pace,max");
    std::string relays = Arg(argc, argv, "--relays", "cpp,beast,node");
    std::string serverCpus = Arg(argc, argv, "--server-cpus", "0,1");
    std::string loadCpus = Arg(argc, argv, "--load-cpus", "2-9");
    // The rate limit stays on at a game's pace and is lifted for the saturation run, on both relays.
    std::string cpp = Arg(argc, argv, "--cpp", (SelfDir(argv[0]) + "/relay_server --threads 2").c_str());
    std::string node = Arg(argc, argv, "--node", "node " RUVAK_BENCH_DIR "/node/relay.js");
    // Done before a thread is started, so the client threads stay on these processors; taskset
    // sets the relay's own.
    PinTo(loadCpus);

    std::vector<Result> results;
    for (const char* mode : {"pace", "max"}) {
        // The order of the runs is fixed; --modes and --relays only choose among them.
        if (modes.find(mode) == std::string::npos) continue;
        bool max = std::string(mode) == "max";
        std::string rate = max ? " --rate 0" : "";
        for (const char* relay : {"cpp", "beast", "node"}) {
            if (relays.find(relay) == std::string::npos) continue;
            std::string r = relay;
            // The beast run in max mode, for example, is the cpp command followed by "--framing
            // beast --rate 0".
            std::string cmd = (r == "node" ? node : r == "beast" ? cpp + " --framing beast" : cpp) + rate;
            std::fprintf(stderr, "running %s %s ...\n", relay, mode);
            results.push_back(
                Run(relay, cmd, max, rooms, warmup, seconds, window, paceMs, threads, serverCpus));
        }
    }
    // The table goes to standard output and the progress lines to standard error, so the results
    // can be redirected alone.
    std::printf("%-5s %-5s %7s %7s %14s %9s %9s %10s %12s\n", "relay", "mode", "clients", "failed",
                "delivered/s", "p50 ms", "p99 ms", "server CPU", "KiB/client");
    for (const auto& r : results)
        std::printf("%-5s %-5s %7d %7d %14.0f %9.2f %9.2f %10.2f %12.1f\n", r.relay.c_str(), r.mode.c_str(),
                    r.connections, r.failed, r.deliveredPerSec, r.p50Ms, r.p99Ms, r.cpu, r.kibPerConn);
    // Sets cpp against each other relay of the same mode: 200000 deliveries a second against
    // 100000 prints 2.00x. A relay that delivered nothing is left out, which also avoids dividing
    // by zero.
    for (const char* mode : {"pace", "max"}) {
        const Result* a = nullptr;
        for (const auto& r : results)
            if (r.mode == mode && r.relay == "cpp") a = &r;
        for (const auto& b : results)
            if (a && b.mode == mode && b.relay != "cpp" && b.deliveredPerSec > 0)
                std::printf("%s: cpp/%s delivered %.2fx, p99 %.2f ms vs %.2f ms\n", mode, b.relay.c_str(),
                            a->deliveredPerSec / b.deliveredPerSec, a->p99Ms, b.p99Ms);
    }
    return 0;
}
