// The whole REST server in-process: storage, endpoints, presence flushing and the HTTP listener.
// Tests start one on an ephemeral loopback port with a temporary database; main.cpp runs one until a signal.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/Config.h"
#include "server/util/Clock.h"

namespace rv::server {

class Store;
class Mailer;
struct ApiContext;
class Router;
class Metrics;
class HttpServer;
class UpgradeRegistry;
class RoomBindings;
class StoreRoomBindings;
class TableService;

class Server {
public:
    // `clock` defaults to the system clock; tests pass a ManualClock.
    explicit Server(ServerConfig config, std::shared_ptr<Clock> clock = nullptr);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the database, applies migrations and starts listening. Throws when any of it fails.
    void Start();
    uint16_t port() const { return port_; }
    // The port of the metrics listener (--metrics-listen), 0 without one.
    uint16_t metricsPort() const { return metricsPort_; }
    const std::string& publicUrl() const;
    // Stops listening, closes connections, writes pending presence, closes the database. Idempotent.
    void Stop();

    // Register upgrade handlers (WebSocket relays) before Start().
    UpgradeRegistry& upgrades();
    Store& store();
    Mailer& mailer();
    ApiContext& api();
    TableService& tables();
    // The realtime room bindings that the table service writes; give them to the relays (Relays) so that
    // the rooms and chat channels admit exactly the users seated at their tables.
    std::shared_ptr<RoomBindings> roomBindings();
    Metrics& metrics();
    const ServerConfig& config() const { return config_; }
    // Writes the in-memory last-seen times to the database now.
    void FlushPresence();

private:
    void Maintenance();

    ServerConfig config_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Mailer> mailer_;
    std::unique_ptr<ApiContext> api_;
    std::shared_ptr<StoreRoomBindings> bindings_;
    std::unique_ptr<TableService> tables_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<Metrics> metrics_;
    std::unique_ptr<UpgradeRegistry> upgrades_;
    std::unique_ptr<UpgradeRegistry> noUpgrades_;
    std::unique_ptr<HttpServer> http_;
    // /metrics on a listen address of its own (--metrics-listen).
    std::unique_ptr<Router> metricsRouter_;
    std::unique_ptr<Metrics> metricsOwn_;
    std::unique_ptr<HttpServer> metricsHttp_;
    uint16_t port_ = 0;
    uint16_t metricsPort_ = 0;
    std::string publicUrl_;
    bool started_ = false;
    int64_t lastPurgeMs_ = 0;  // touched by Maintenance() only, which never runs twice at once
};

// Creates the data folder (or makes an existing one private) and resolves the default database address.
std::string DatabaseUrl(const ServerConfig& config);

}  // namespace rv::server
