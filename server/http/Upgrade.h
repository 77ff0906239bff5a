// The connection handed to an upgrade handler. Include only in the code that speaks the upgraded protocol.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "server/http/UpgradeRegistry.h"

namespace rv::server {

struct UpgradeContext {
    // The stream runs on one network thread's io_context, so its handlers never run concurrently. The
    // handler owns it from now on (for example: boost::beast::websocket::stream<tcp_stream>
    // ws(std::move(ctx->stream)); ws.async_accept(ctx->request, ...)).
    boost::beast::tcp_stream stream;
    boost::beast::http::request<boost::beast::http::string_body> request;
    // Bytes already read past the request (rare; a client that sent data before the handshake answer).
    boost::beast::flat_buffer buffer;
    int64_t userId = 0;  // 0 when the path does not require a user and none was given
    std::string remoteIp;
    std::string session;   // the session's key (see UpgradeUser)
    std::string deviceId;  // the device the session was opened on
    // The connection's place in the listener's connection caps and its open-connections gauge: hold it for
    // as long as the connection is open, and drop it when the connection closes.
    std::shared_ptr<void> connection;
};

}  // namespace rv::server
