/*
 * Builds the server's parts, connects them and takes them down again. Start opens the database,
 * puts the services and routes on top of it and listens last, since the later parts hold
 * references to the earlier ones. While it runs, a timer calls Maintenance, which writes out
 * heartbeats, frees lapsed seats and purges old rows. Stop halts the listeners before the last
 * flush, so that no request adds to what is being written out. The accessors for the store,
 * mailer, tables and metrics may be used only after Start has created them.
 */
#include "server/Server.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/Mailer.h"
#include "server/api/Context.h"
#include "server/api/Routes.h"
#include "server/api/TablesApi.h"
#include "server/auth/Crypto.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/Reply.h"
#include "server/http/Router.h"
#include "server/http/UpgradeRegistry.h"
#include "server/realtime/RoomBindings.h"
#include "server/store/Store.h"
#include "server/util/Files.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {

std::string DatabaseUrl(const ServerConfig& config) {
    // The data folder is seen to whichever database is used, because the outbox lies in it too.
    SecureDataDir(config.dataDir);
    if (!config.db.empty()) return config.db;
    return "sqlite:" + (std::filesystem::path(config.dataDir) / "ruvak.sqlite").string();
}

// The room bindings and the upgrade registry exist from here on, so callers can reach them before
// Start. `noUpgrades_` stays without handlers and serves the separate metrics listener.
Server::Server(ServerConfig config, std::shared_ptr<Clock> clock)
    : config_(std::move(config)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      bindings_(std::make_shared<StoreRoomBindings>()),
      upgrades_(std::make_unique<UpgradeRegistry>()),
      noUpgrades_(std::make_unique<UpgradeRegistry>()) {}

Server::~Server() {
    // Does nothing if the server was stopped already or its start never finished.
    Stop();
}

UpgradeRegistry& Server::upgrades() {
    return *upgrades_;
}
Store& Server::store() {
    return *store_;
}
Mailer& Server::mailer() {
    return *mailer_;
}
ApiContext& Server::api() {
    return *api_;
}
TableService& Server::tables() {
    return *tables_;
}
std::shared_ptr<RoomBindings> Server::roomBindings() {
    return bindings_;
}
Metrics& Server::metrics() {
    return *metrics_;
}
const std::string& Server::publicUrl() const {
    return publicUrl_;
}

void Server::Start() {
    if (started_) return;
    // Reset links and picture addresses are made from the public address; listening on every interface
    // without one would send players links to this machine's loopback address.
    bool anyInterface = config_.listenHost == "0.0.0.0" || config_.listenHost == "::";
    if (anyInterface && config_.publicUrl.empty())
        throw std::runtime_error("listening on " + config_.listenHost +
                                 " needs --public-url: the address players reach this server at");
    std::string metricsHost;
    uint16_t metricsPort = 0;
    if (!config_.metricsListen.empty() && !ParseHostPort(config_.metricsListen, metricsHost, metricsPort))
        throw std::runtime_error("--metrics-listen: expected HOST:PORT");
    uint64_t fileLimit = RaiseOpenFileLimit();
    InitCrypto();
    // hardware_concurrency may return 0 when the number of cores is unknown; the minimum of 2
    // covers that as well.
    size_t threads =
        config_.threads ? config_.threads : std::max<size_t>(2, std::thread::hardware_concurrency());
    std::string url = DatabaseUrl(config_);
    auto db = OpenDatabase(url);
    // Decides the pool size and whether database work is offloaded. With 8 threads and no
    // configured size, PostgreSQL gets 34 connections and SQLite 10.
    bool remoteDb = db->dialect() == Dialect::Postgres;
    // Handlers wait on a networked database, so it gets more connections and threads of its own.
    size_t pool = config_.dbPool ? config_.dbPool : remoteDb ? 4 * threads + 2 : threads + 2;
    store_ = std::make_unique<Store>(std::move(db), pool);
    store_->Migrate();
    bindings_->Attach(*store_);
    mailer_ = std::make_unique<Mailer>(config_.smtp, std::filesystem::path(config_.dataDir) / "outbox");

    router_ = std::make_unique<Router>();
    // The public address is known only once the port is bound; the context reads it through publicUrl_.
    api_ = std::make_unique<ApiContext>(config_, *store_, *clock_, *mailer_, "");
    AddAccountRoutes(*router_, *api_);
    AddProfileRoutes(*router_, *api_);
    AddAchievementRoutes(*router_, *api_);
    tables_ = std::make_unique<TableService>(*api_, *bindings_);
    tables_->AddRoutes(*router_);
    AddSocialRoutes(*router_, *api_);
    AddGameRoutes(*router_, *api_);
    AddChatHistoryRoutes(*router_, *api_);
    AddLeaderboardRoutes(*router_, *api_);
    AddPageRoutes(*router_, *api_);
    AddFriendRoutes(*router_, *api_, *bindings_);
    AddRewardRoutes(*router_, *api_);
    AddEventRoutes(*router_, *api_);
    // The handlers below capture plain pointers. They stay valid because `store_` keeps its object
    // even after Stop.
    Store* st = store_.get();
    router_->Add(
        {.method = "GET", .pattern = "/health", .envelope = Envelope::Bare, .handler = [st](Request&) {
             bool ok = st->Ping();
             return JsonReply(ok ? 200 : 503, {{"status", ok ? "ok" : "unavailable"}, {"database", ok}});
         }});
    // The handler reaches `metrics_` through `this` when a request comes, because that object is
    // made further down, from the finished list of routes.
    Route metricsRoute{.method = "GET",
                       .pattern = "/metrics",
                       .envelope = Envelope::Plain,
                       .handler =
                           [this](Request&) {
                               Response r;
                               r.contentType = "text/plain; version=0.0.4; charset=utf-8";
                               r.body = metrics_->Render();
                               return r;
                           },
                       .quick = true};
    // With a listen address of its own, /metrics stays off the public port.
    if (metricsHost.empty()) router_->Add(metricsRoute);
    // Labels look like "GET /health". They are taken once, so a route has to be added above this
    // point to be among them.
    std::vector<std::string> labels;
    for (const auto& r : router_->routes())
        labels.push_back(r.method + " " + r.pattern);
    metrics_ = std::make_unique<Metrics>(labels);

    // Both straight from the database, not the session cache: a connection lives long, and the cache may
    // not know yet of an end made by another process or of another account's sign-in on the device.
    upgrades_->authenticate = [st](const std::string& token) -> UpgradeUser {
        // A token of another length is turned away before it costs a hash and a query.
        if (token.size() != 64) return {};
        std::string hash = TokenHash(token);
        auto s = st->LookupSession(hash);
        // An unknown token, a record of another kind, a revoked session and a disabled account all
        // give the same empty user.
        if (!s || s->kind != "session" || s->revoked || s->disabled) return {};
        // The hash goes along so that sessionAlive can be asked about this session later without
        // the token.
        return {s->userId, hash, s->deviceId};
    };
    upgrades_->sessionAlive = [st](const std::string& hash) {
        auto s = st->LookupSession(hash);
        return s && s->kind == "session" && !s->revoked && !s->disabled;
    };

    // Sessions ended here, on another node or by the admin tool: their cached checks go, and their realtime
    // and chat connections close.
    UpgradeRegistry* up = upgrades_.get();
    ApiContext* api = api_.get();
    api_->sessionEnds.Watch([up, api](int64_t userId, const std::string& deviceId) {
        // The cached checks go first, so that a client which sends a request as soon as its
        // connection closes isn't answered from the old entry.
        api->SessionsChanged({userId});
        up->SessionsEnded(userId, deviceId);
    });

    HttpOptions o;
    o.threads = threads;
    o.blockingThreads = config_.hashThreads;
    o.blockingQueue = config_.hashQueue;
    o.offloadDatabase = remoteDb;
    // As many threads as the pool has connections; more would just wait for one.
    o.databaseThreads = pool;
    o.defaultBodyLimit = config_.maxBodyBytes;
    o.headerTimeout = std::chrono::milliseconds(config_.headerTimeoutMs);
    o.bodyTimeout = std::chrono::milliseconds(config_.bodyTimeoutMs);
    o.maxConnections = config_.maxConnections;
    o.maxConnectionsPerAddress = config_.maxConnectionsPerAddress;
    // Each connection holds a descriptor; the database, the log and the pools need some more.
    constexpr uint64_t kSpareDescriptors = 128;
    // With a limit of 1024, the default of 20000 connections is cut to 896. A configured 0 counts
    // as unlimited and is cut too. The first test also keeps the unsigned subtraction from
    // wrapping when the limit is below the reserve.
    if (fileLimit > kSpareDescriptors &&
        (o.maxConnections == 0 || o.maxConnections > fileLimit - kSpareDescriptors)) {
        o.maxConnections = fileLimit - kSpareDescriptors;
        LogInfo("at most " + std::to_string(o.maxConnections) + " connections: the open-file limit is " +
                std::to_string(fileLimit));
    }
    http_ = std::make_unique<HttpServer>(o, *router_, *metrics_, *upgrades_);
    // One timer drives all the periodic work, so the flush interval is also how often lapsed seats
    // are freed and the hourly purge is considered.
    http_->Every(std::chrono::milliseconds(config_.presenceFlushMs), [this] { Maintenance(); });
    port_ = http_->Listen(config_.listenHost, config_.listenPort);
    if (!metricsHost.empty()) {
        // This listener has a router and metrics of its own, so its requests aren't counted among
        // the public ones. The route's handler still renders `metrics_`, the numbers of the public
        // server.
        metricsRouter_ = std::make_unique<Router>();
        metricsRouter_->Add(metricsRoute);
        metricsOwn_ = std::make_unique<Metrics>(std::vector<std::string>{"GET /metrics"});
        HttpOptions mo;
        mo.threads = 1;
        mo.blockingThreads = 1;
        mo.maxConnectionsPerAddress = 0;
        metricsHttp_ = std::make_unique<HttpServer>(mo, *metricsRouter_, *metricsOwn_, *noUpgrades_);
        metricsPort_ = metricsHttp_->Listen(metricsHost, metricsPort);
        LogInfo("metrics on " + metricsHost + ":" + std::to_string(metricsPort_));
    }
    publicUrl_ = config_.publicUrl;
    if (publicUrl_.empty()) {
        std::string host =
            config_.listenHost == "0.0.0.0" || config_.listenHost == "::" ? "127.0.0.1" : config_.listenHost;
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        publicUrl_ = "http://" + host + ":" + std::to_string(port_);
    }
    // Without its trailing slashes the address can be followed by a path that begins with one.
    while (!publicUrl_.empty() && publicUrl_.back() == '/')
        publicUrl_.pop_back();
    api_->publicUrl = publicUrl_;

    started_ = true;
    LogInfo("listening on " + config_.listenHost + ":" + std::to_string(port_) + " with " +
            std::to_string(threads) + " threads; database " +
            (store_->dialect() == Dialect::Sqlite ? "SQLite" : "PostgreSQL") + "; public address " +
            publicUrl_);
    if (config_.smtp.url.empty()) LogInfo("no SMTP server set: mails go to " + mailer_->outbox().string());
}

// Runs on the listener's timer: last-seen times every flush interval, expired rows once an hour.
void Server::Maintenance() {
    FlushPresence();
    // Each step catches its own errors, so that a failure here doesn't keep the purge from
    // running.
    try {
        tables_->FreeLapsedSeats();
    } catch (const std::exception& e) {
        LogWarn(std::string("freeing lapsed seats failed: ") + e.what());
    }
    int64_t now = clock_->NowMs();
    // The time is noted after both purges have succeeded, so a failed one is tried again at the
    // next tick rather than an hour later.
    if (now - lastPurgeMs_ > 3600 * 1000) {
        try {
            store_->PurgeExpired(now);
            store_->PurgeChatHistory(now - config_.chatHistory.maxAgeMs);
            lastPurgeMs_ = now;
        } catch (const std::exception& e) {
            LogWarn(std::string("purge failed: ") + e.what());
        }
    }
}


void Server::FlushPresence() {
    if (!api_) return;
    // Taking the batch empties the waiting list, so heartbeats that arrive during the write go
    // into the next one. If the write fails, Restore puts the batch back without replacing newer
    // times.
    auto batch = api_->presence.TakeDirty();
    if (batch.empty()) return;
    try {
        store_->FlushLastSeen(batch);
    } catch (const std::exception& e) {
        api_->presence.Restore(batch);
        LogWarn(std::string("presence flush failed, will retry: ") + e.what());
    }
}

void Server::Stop() {
    if (!started_) return;
    // Cleared first, so that a second call, such as the destructor's after an explicit Stop,
    // returns at once.
    started_ = false;
    if (metricsHttp_) metricsHttp_->Stop();
    // The watcher's callback uses the upgrade registry and the context, so it is ended before the
    // listener is taken down.
    api_->sessionEnds.Stop();
    http_->Stop();
    // The timer's flushes end with the listener, so this one saves the heartbeats received since
    // the last of them.
    FlushPresence();
    // Waits for the mails that the last requests queued.
    mailer_->Drain();
    http_.reset();
    metricsHttp_.reset();
    // The bindings are shared and may outlive the store that Start attached them to.
    bindings_->Detach();
    LogInfo("server stopped");
}

}  // namespace rv::server
