// A real HTTP listener on an ephemeral loopback port with the room and chat services plugged into its
// upgrade hook, an application on virtual time, and helpers to run frames until network events arrive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/net/ChatClient.h"
#include "platform/net/RealtimeClient.h"
#include "server/http/HttpServer.h"
#include "server/http/Metrics.h"
#include "server/http/Router.h"
#include "server/http/UpgradeRegistry.h"
#include "server/realtime/Relays.h"

namespace rv::test {

// Tokens of the test users: "tok-<id>" stands for user <id>; anything else is no session.
std::string TokenOf(int64_t userId);

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Changes to the services' options before they start.
    virtual void Configure(server::RelayOptions&) {}

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    net::RealtimeSettings RealtimeFor(int64_t userId) const;
    net::ChatSettings ChatFor(int64_t userId) const;

    // A realtime client of `userId`, connected to the master server (the test fails otherwise).
    net::RealtimeClient& Connected(int64_t userId);
    // Connected(userId), then joined to `room` (join-or-create, hidden, at most 4).
    net::RealtimeClient& InRoom(int64_t userId, const std::string& room);

    // Runs frames until `condition` holds, for at most `seconds` of real time. While it runs, virtual time
    // is held to real time, so that events caused by the server alone (a cut, a refusal) have their chance.
    bool RunUntil(const std::function<bool()>& condition, double seconds = 5);
    // Runs frames for `seconds` of real time (to show that something does not happen).
    void RunFor(double seconds);

    server::Relays& relays() { return *relays_; }
    Application& app() { return *app_; }

    std::unique_ptr<Application> app_;
    std::vector<std::unique_ptr<net::RealtimeClient>> clients_;
    std::vector<std::unique_ptr<net::ChatClient>> chats_;

private:
    server::UpgradeRegistry registry_;
    server::Router router_;
    std::unique_ptr<server::Metrics> metrics_;
    std::unique_ptr<server::Relays> relays_;
    std::unique_ptr<server::HttpServer> http_;
    uint16_t port_ = 0;
};

}  // namespace rv::test
