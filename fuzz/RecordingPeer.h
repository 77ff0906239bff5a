// What the hub fuzz targets give a connection as its peer: it checks that every frame the hub sends is a
// JSON object with a text "op", and keeps nothing.
#pragma once

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "server/realtime/Wire.h"

namespace rv::server {

struct CheckingPeer : Peer {
    bool closed = false;
    void Send(OutFrame f) override {
        auto j = nlohmann::json::parse(*f.text, nullptr, false);
        if (!j.is_object() || !j.contains("op") || !j["op"].is_string()) std::abort();
    }
    void Close(uint16_t, std::string) override { closed = true; }
    void Abort() override { closed = true; }
    const std::string& remoteIp() const override { return ip; }
    std::string ip = "127.0.0.1";
};

// Splits the input at line feeds: one client frame per line.
template <class F>
void ForEachLine(const uint8_t* data, size_t size, F f) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    while (!in.empty()) {
        size_t nl = in.find('\n');
        f(in.substr(0, nl));
        if (nl == std::string_view::npos) break;
        in.remove_prefix(nl + 1);
    }
}

}  // namespace rv::server
