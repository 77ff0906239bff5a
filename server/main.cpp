// ruvak-server: the game's REST server. Flags have environment-variable equivalents (see --help).
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "server/Admin.h"
#include "server/Server.h"
#include "server/realtime/RelayFlags.h"
#include "server/realtime/Relays.h"
#include "server/store/Store.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

using namespace rv::server;

// Reads the settings, then either runs one admin command or serves until SIGINT or SIGTERM. Most
// flags write straight into cfg; those that need parsing or another unit go through locals and are
// converted after CLI11_PARSE. Returns 2 for a value refused by the checks here, 1 for an
// exception and 0 after a signal; the admin command returns its own code.
int main(int argc, char** argv) {
    ServerConfig cfg;
    CLI::App app{"Ruvak game server: REST API, realtime rooms and chat on one port."};
    app.set_help_all_flag("--help-all", "Show help for all subcommands");

    // CLI11 keeps references to the bound variables and fills them during the parse, so every one
    // of them has to live until CLI11_PARSE. The values set here are the defaults.
    std::string listen = "127.0.0.1:8080";
    std::string passwordCost = "interactive";
    std::string logLevel = "info";
    // An option on the command line wins over its environment variable, and the default stays when
    // neither is given. capture_default_str copies the value held at this moment into the help
    // text, so defaults must be set before it is called.
    app.add_option("--listen", listen, "Address and port to listen on, HOST:PORT")
        ->envname("RUVAK_LISTEN")
        ->capture_default_str();
    app.add_option("--db", cfg.db,
                   "Database: sqlite:PATH or postgresql://... (default: a SQLite file in the data folder)")
        ->envname("RUVAK_DB");
    app.add_option("--data-dir", cfg.dataDir, "Folder for the SQLite file and the mail outbox")
        ->envname("RUVAK_DATA_DIR")
        ->capture_default_str();
    app.add_option("--public-url", cfg.publicUrl,
                   "Address clients reach this server at (links, picture addresses)")
        ->envname("RUVAK_PUBLIC_URL");
    app.add_option("--smtp-url", cfg.smtp.url,
                   "Mail server, smtp://HOST:PORT or smtps://HOST:PORT; none: mails go to the outbox folder")
        ->envname("RUVAK_SMTP_URL");
    app.add_option("--smtp-user", cfg.smtp.user, "Mail server user")->envname("RUVAK_SMTP_USER");
    // Arguments of a running process can usually be read by other users of the machine through the
    // process list, hence the advice in the help text.
    app.add_option("--smtp-password", cfg.smtp.password,
                   "Mail server password (prefer the environment variable)")
        ->envname("RUVAK_SMTP_PASSWORD");
    app.add_option("--smtp-from", cfg.smtp.from, "Sender of the server's mails")
        ->envname("RUVAK_SMTP_FROM")
        ->capture_default_str();
    app.add_option("--threads", cfg.threads, "Network threads (0: one per core, at least 2)")
        ->envname("RUVAK_THREADS");
    app.add_option("--db-pool", cfg.dbPool, "Database connections (0: threads + 2)")
        ->envname("RUVAK_DB_POOL");
    app.add_option("--password-cost", passwordCost,
                   "Argon2id limits: interactive, or minimum (tests and load drivers only)")
        ->envname("RUVAK_PASSWORD_COST")
        ->capture_default_str();
    app.add_option("--max-picture-bytes", cfg.maxPictureBytes, "Largest profile picture accepted")
        ->envname("RUVAK_MAX_PICTURE_BYTES")
        ->capture_default_str();
    app.add_option("--max-body-bytes", cfg.maxBodyBytes, "Largest body of other requests")
        ->envname("RUVAK_MAX_BODY_BYTES")
        ->capture_default_str();
    app.add_option("--max-connections", cfg.maxConnections,
                   "Connections open at once, WebSocket ones included (0: no cap)")
        ->envname("RUVAK_MAX_CONNECTIONS")
        ->capture_default_str();
    app.add_option("--max-connections-per-address", cfg.maxConnectionsPerAddress,
                   "Connections open at once from one client address (0: no cap)")
        ->envname("RUVAK_MAX_CONNECTIONS_PER_ADDRESS")
        ->capture_default_str();
    // Memory grows with this number: four busy threads at 64 MiB each take 256 MiB.
    app.add_option("--hash-threads", cfg.hashThreads, "Threads that hash passwords (64 MiB each while busy)")
        ->envname("RUVAK_HASH_THREADS")
        ->capture_default_str();
    app.add_option("--hash-queue", cfg.hashQueue,
                   "Password checks of each kind that may wait for a thread before \"busy\" is answered")
        ->envname("RUVAK_HASH_QUEUE")
        ->capture_default_str();
    app.add_option("--signup-limit", cfg.limits.signUpsPerHour,
                   "Sign-up requests per client address and hour (0: no limit)")
        ->envname("RUVAK_SIGNUP_LIMIT")
        ->capture_default_str();
    app.add_option("--name-check-limit", cfg.limits.nameChecksPerHour,
                   "User-name checks per client address and hour (0: no limit)")
        ->envname("RUVAK_NAME_CHECK_LIMIT")
        ->capture_default_str();
    app.add_option("--max-friends", cfg.limits.maxFriends, "Friends on one account's list (0: no limit)")
        ->envname("RUVAK_MAX_FRIENDS")
        ->capture_default_str();
    app.add_option("--report-limit", cfg.limits.reportsPerDay,
                   "Abuse reports one account may send in 24 hours (0: no limit)")
        ->envname("RUVAK_REPORT_LIMIT")
        ->capture_default_str();
    app.add_option("--invite-limit", cfg.limits.invitationsPerMinute,
                   "Friend invitations one host may send a minute (0: no limit)")
        ->envname("RUVAK_INVITE_LIMIT")
        ->capture_default_str();
    // The flag counts hours while cfg holds milliseconds. The value is converted back after the
    // parse even when the flag is absent, so a default that is not a whole number of hours loses
    // the rest: 5,400,000 ms (90 minutes) would become 1 hour.
    int64_t chatHistoryHours = cfg.chatHistory.maxAgeMs / (3600 * 1000);
    app.add_option("--chat-history-rows", cfg.chatHistory.rowsPerTable,
                   "Chat history rows kept per table (the newest)")
        ->envname("RUVAK_CHAT_HISTORY_ROWS")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--chat-history-hours", chatHistoryHours, "Hours a chat history row is kept")
        ->envname("RUVAK_CHAT_HISTORY_HOURS")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--metrics-listen", cfg.metricsListen,
                   "Serve /metrics on this HOST:PORT instead of the public port")
        ->envname("RUVAK_METRICS_LISTEN");
    app.add_option("--header-timeout-ms", cfg.headerTimeoutMs,
                   "Close connections without a complete request header after this long")
        ->envname("RUVAK_HEADER_TIMEOUT_MS")
        ->capture_default_str();
    app.add_option("--body-timeout-ms", cfg.bodyTimeoutMs, "Longest time to receive a request body")
        ->envname("RUVAK_BODY_TIMEOUT_MS")
        ->capture_default_str();
    app.add_option("--presence-flush-ms", cfg.presenceFlushMs,
                   "How often last-seen times are written to the database")
        ->envname("RUVAK_PRESENCE_FLUSH_MS")
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "debug, info, warn, error or off")
        ->envname("RUVAK_LOG_LEVEL")
        ->capture_default_str();
    // A reference, so the flags below write into cfg.client itself.
    auto& cs = cfg.client;
    app.add_option("--min-build", cs.minimalBuild, "Lowest client build allowed online (\"Build\")")
        ->envname("RUVAK_MIN_BUILD")
        ->capture_default_str();
    app.add_option("--url-android", cs.urlAndroid, "Store page of the game (\"UrlAndroid\")")
        ->envname("RUVAK_URL_ANDROID");
    app.add_option("--sponsor-company", cs.sponsorCompany, "Game sponsor name (none: no sponsor)")
        ->envname("RUVAK_SPONSOR_COMPANY");
    app.add_option("--sponsor-website", cs.sponsorWebsite, "Game sponsor web site")
        ->envname("RUVAK_SPONSOR_WEBSITE");
    app.add_option("--time-setting", cs.timeSetting, "\"time_setting\" sent to clients")
        ->envname("RUVAK_TIME_SETTING")
        ->capture_default_str();
    app.add_option("--auto-kick-timeout", cs.autoKickTimeout,
                   "Seconds of pause or idling before a player leaves a table")
        ->envname("RUVAK_AUTO_KICK_TIMEOUT")
        ->capture_default_str();
    app.add_option("--show-effects", cs.showEffects, "\"show_effects\" sent to clients")
        ->envname("RUVAK_SHOW_EFFECTS")
        ->capture_default_str();
    app.add_option("--collectibles-chance", cs.collectiblesChance, "Gold-card chance per online deal, 0..1")
        ->envname("RUVAK_COLLECTIBLES_CHANCE")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 1.0));

    app.add_option("--social-issuer", cfg.socialProvider.issuer,
                   "Issuer address of the social network's OpenID Connect sign-in (none: not offered)")
        ->envname("RUVAK_SOCIAL_ISSUER");
    app.add_option("--social-client-id", cfg.socialProvider.clientId,
                   "The game's client id at the social network (the audience of its ID tokens)")
        ->envname("RUVAK_SOCIAL_CLIENT_ID");
    app.add_option("--apple-issuer", cfg.appleProvider.issuer,
                   "Issuer address of Sign in with Apple (none: not offered)")
        ->envname("RUVAK_APPLE_ISSUER");
    app.add_option("--apple-client-id", cfg.appleProvider.clientId,
                   "The game's client id at Apple (the audience of its identity tokens)")
        ->envname("RUVAK_APPLE_CLIENT_ID");

    // Whole minutes, converted back after the parse like the chat history hours: a default of
    // 90,000 ms would turn into 1 minute.
    int64_t rewardMinutes = cfg.rewardPeriodMs / 60000, cooldownMinutes = cfg.rewardCooldownMs / 60000;
    app.add_option("--reward-minutes", rewardMinutes, "Length of the gold-card reward period a video opens")
        ->envname("RUVAK_REWARD_MINUTES")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{1}, int64_t{24 * 60}));
    app.add_option("--reward-cooldown-minutes", cooldownMinutes,
                   "Pause after a reward period ends before the next one can start")
        ->envname("RUVAK_REWARD_COOLDOWN_MINUTES")
        ->capture_default_str()
        ->check(CLI::Range(int64_t{0}, int64_t{7 * 24 * 60}));
    app.add_option("--event-batches-per-hour", cfg.limits.eventBatchesPerHour,
                   "Analytics uploads accepted per user and hour (0: no limit)")
        ->envname("RUVAK_EVENT_BATCHES_PER_HOUR")
        ->capture_default_str();

    std::string portFile;
    app.add_option("--port-file", portFile,
                   "Once listening, write the port to this file (useful with --listen HOST:0)")
        ->envname("RUVAK_PORT_FILE");

    RelayOptions relayOptions;
    AddRelayFlags(app, relayOptions);

    std::vector<std::string> adminArgs;
    std::string adminId, adminName;
    // Its required words are demanded only when "admin" is given, so a plain server start does not
    // need them.
    CLI::App* admin = app.add_subcommand("admin", "Account administration on the database, then exit");
    admin
        ->add_option("command", adminArgs,
                     "list [LIMIT [OFFSET]] | reports [LIMIT [OFFSET]] | disable USER | enable USER | "
                     "events [DAYS]")
        ->required();
    admin->add_option("--id", adminId, "the account of disable/enable, by its id");
    admin->add_option("--name", adminName, "the account of disable/enable, by its user name");

    // On a bad argument, and also for --help, this macro prints the text and returns from main.
    // The bound variables hold their final values only after it.
    CLI11_PARSE(app, argc, argv);

    LogLevel level;
    // `level` has no value until this succeeds, so SetLogLevel must come after the check. The
    // complaints here go to std::cerr rather than the log, so they show whatever level is asked
    // for.
    if (!ParseLogLevel(logLevel, level)) {
        std::cerr << "--log-level: unknown level " << logLevel << "\n";
        return 2;
    }
    SetLogLevel(level);
    if (!ParsePasswordCost(passwordCost, cfg.passwordCost)) {
        std::cerr << "--password-cost: interactive or minimum\n";
        return 2;
    }
    // Back to milliseconds: 48 hours become 172,800,000.
    cfg.chatHistory.maxAgeMs = chatHistoryHours * 3600 * 1000;
    // Splits the address into cfg.listenHost and cfg.listenPort. These checks come before the
    // admin branch, so a malformed --listen stops an admin command too.
    if (!ParseHostPort(listen, cfg.listenHost, cfg.listenPort)) {
        std::cerr << "--listen: expected HOST:PORT\n";
        return 2;
    }
    cfg.rewardPeriodMs = rewardMinutes * 60000;
    cfg.rewardCooldownMs = cooldownMinutes * 60000;
    if (!adminId.empty() && !adminName.empty()) {
        std::cerr << "admin: give --id or --name, not both\n";
        return 2;
    }
    // RunAdmin receives a single list of words, so the parsed options are put back into it: "admin
    // disable --id 42" arrives as disable, --id, 42. An option that was not given is an empty
    // string and adds nothing.
    if (!adminId.empty()) adminArgs.insert(adminArgs.end(), {"--id", adminId});
    if (!adminName.empty()) adminArgs.insert(adminArgs.end(), {"--name", adminName});

    try {
        // True when the subcommand was on the command line. This branch returns before the signals
        // are blocked, so Ctrl-C still ends an admin command in the usual way.
        if (*admin) {
            Store store(OpenDatabase(DatabaseUrl(cfg)), 1);
            store.Migrate();
            return RunAdmin(store, adminArgs, std::cout, std::cerr);
        }
        // Signals are taken by this thread alone; every server thread starts with them blocked.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Must come before Server and Relays are built, because a new thread inherits the mask of
        // the one that creates it. A thread with these signals unblocked could receive SIGTERM
        // with its default action, which ends the process without the orderly shutdown below.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // Writing to a connection that the client has closed then fails with an error instead of
        // ending the whole process.
        std::signal(SIGPIPE, SIG_IGN);

        Server server(cfg);
        // The realtime rooms and the chat share the REST port; their connections run on the listener's
        // threads, so they are shut down before it stops.
        Relays relays(relayOptions, server.roomBindings());
        // Before Start, because the registry's map has no lock and may only be read once requests
        // arrive. As relays is declared after server, it is also destroyed first if something
        // below throws.
        relays.Register(server.upgrades());
        server.Start();
        // Comes after Start so that the port written is the one in use, also when port 0 was asked
        // for.
        if (!portFile.empty()) {
            // Written whole and then renamed, so that a reader never sees half a number.
            std::string tmp = portFile + ".tmp";
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the rename.
            std::ofstream(tmp) << server.port() << "\n";
            // The temporary file lies in the same folder, so the rename stays on one file system
            // and replaces an older port file in one step. A failure is only logged and the server
            // keeps running.
            if (std::rename(tmp.c_str(), portFile.c_str()) != 0)
                LogError("cannot write the port file " + portFile);
        }
        int sig = 0;
        // Blocks this thread until one of the two signals comes. One sent during start-up stays
        // pending, as both are blocked, and is taken here at once.
        sigwait(&signals, &sig);
        LogInfo(std::string("received ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ", shutting down");
        relays.Shutdown();
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        // By now the stack is unwound, so relays and server, if they were built, have already been
        // destroyed.
        LogError(std::string("fatal: ") + e.what());
        return 1;
    }
}
