// Small HTML pages the server serves itself (password reset, privacy policy, feedback).
#pragma once

#include <string>

#include "server/http/Message.h"

namespace rv::server {

// A complete page with the given title and inner HTML (the title is escaped; `inner` is used as it is).
// Pages forbid scripts, framing and sniffing; forms may post only to this server.
Response HtmlPage(int status, const std::string& title, const std::string& inner);

}  // namespace rv::server
