// `ruvak-server admin ...`: account administration straight on the database.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace rv::server {

// Commands: "list [LIMIT [OFFSET]]", "disable ...", "enable ..." with "--id ID", "--name NAME" or a bare
// USER, which may be either (refused when it is one account's id and another's user name), and
// "events [DAYS]" (analytics events counted per UTC day, event and service over the last DAYS days, 30 by
// default, today included).
// Returns the process exit code; writes results to `out` and problems to `err`.
// `nowMs` 0: the system clock's time.
int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             int64_t nowMs = 0);

}  // namespace rv::server
