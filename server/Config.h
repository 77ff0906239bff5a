// Everything the server can be told at start-up. main.cpp fills it from flags and environment variables.
#pragma once

#include <cstdint>
#include <string>

#include "server/auth/Crypto.h"
#include "server/auth/RateLimiter.h"

namespace rv::server {

struct SmtpConfig {
    std::string url;  // "smtp://host:587" or "smtps://host:465"; empty = write mails into the outbox folder
    std::string user;
    std::string password;
    std::string from = "Ruvak <no-reply@localhost>";
};

// Values of "/v2/settings".
struct ClientSettings {
    int64_t minimalBuild = 0;  // "Build": lowest client build allowed online
    std::string urlAndroid;    // "UrlAndroid"
    std::string sponsorCompany;
    std::string sponsorWebsite;
    int64_t timeSetting = 45;      // "time_setting"
    int64_t autoKickTimeout = 45;  // "AutoKickTimeout", seconds
    bool showEffects = false;      // "show_effects"
    double collectiblesChance = 0.5;
};

// An OpenID Connect identity provider, known by its issuer address and the client id that its tokens
// must name as audience.
struct OidcProvider {
    std::string issuer;    // empty = not configured
    std::string clientId;  // the "aud" of tokens for this game
    bool configured() const { return !issuer.empty() && !clientId.empty(); }
};

// What one client address (or one account) may ask for. A limit of 0 turns it off.
struct AbuseLimits {
    SignInThrottle::Limits signIn;
    int signUpsPerHour = 10;                    // sign-up requests per client address, refused ones included
    int nameChecksPerHour = 60;                 // user-name checks per client address
    int remindersPerHour = 10;                  // password reminders per client address
    int remindersPerEmail = 3;                  // password reminders per e-mail address ...
    int64_t reminderWindowMs = 15 * 60 * 1000;  // ... in this long
    int feedbackPerHour = 5;                    // feedback messages per client address
    int maxFriends = 500;                       // friends on one account's list
    int reportsPerDay = 20;                     // abuse reports one account may send in 24 hours
    int invitationsPerMinute = 10;              // seats one host may reserve for invited friends a minute
    int eventBatchesPerHour = 240;              // analytics uploads per account
};

// The table chat's history ("/ApisList/saveChatHistory"): each table keeps its newest rows, and no row
// outlives the age limit (nor its table).
struct ChatHistoryLimits {
    int64_t rowsPerTable = 200;
    int64_t maxAgeMs = 48LL * 3600 * 1000;
    size_t maxMessageChars = 200;
};

struct ServerConfig {
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 8080;
    std::string db;  // "sqlite:PATH" or "postgresql://..."; empty = sqlite file in the data folder
    std::string dataDir = "ruvak-data";
    std::string publicUrl;  // base of links and picture addresses; empty = http://HOST:PORT
    // Where /metrics is served instead of the public port ("HOST:PORT"); empty = on the public port.
    std::string metricsListen;
    SmtpConfig smtp;
    ClientSettings client;
    OidcProvider socialProvider;  // the social network's sign-in
    OidcProvider appleProvider;   // Sign in with Apple

    size_t threads = 0;  // 0 = one per core, at least 2
    size_t dbPool = 0;   // 0 = threads + 2
    PasswordCost passwordCost = PasswordCost::Interactive;
    size_t maxBodyBytes = 64 * 1024;
    size_t maxPictureBytes = 4 * 1024 * 1024;
    size_t maxConnections = 20000;          // open at once, WebSocket connections included
    size_t maxConnectionsPerAddress = 256;  // from one client address
    size_t hashThreads = 2;                 // password hashing (each Argon2id run takes 64 MiB)
    size_t hashQueue = 64;                  // hashing jobs of each priority that may wait; then "busy"
    AbuseLimits limits;
    ChatHistoryLimits chatHistory;
    int64_t headerTimeoutMs = 30000;
    int64_t bodyTimeoutMs = 60000;
    int64_t presenceFlushMs = 5000;
    // How long a checked session and its achievement counts stay in memory (a random 50-100 % of it): well
    // past the heartbeat interval, so that a signed-in user's heartbeats read no database. What ends a
    // session drops it at once on this node, and within a flush interval on the others.
    int64_t sessionCacheMs = 30LL * 60 * 1000;
    int64_t resetLinkMs = 60LL * 60 * 1000;
    int64_t deleteGrantMs = 10LL * 60 * 1000;
    // The gold-card reward period that a watched video opens, and the pause after one ends before the next
    // can start.
    int64_t rewardPeriodMs = 30LL * 60 * 1000;
    int64_t rewardCooldownMs = 10LL * 60 * 1000;
    // Analytics uploads: events per batch (the batches per hour are in `limits`).
    size_t maxEventsPerBatch = 200;
    // A heartbeat younger than this counts as online (AutoKickTimeout + one heartbeat + margin).
    int64_t onlineWindowMs() const { return (client.autoKickTimeout + 25) * 1000; }
};

}  // namespace rv::server
