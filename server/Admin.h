// `ruvak-server admin ...`: account administration straight on the database.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace rv::server {

// Commands: "list [LIMIT [OFFSET]]", "disable USER", "enable USER" (USER = user name or numeric id).
// Returns the process exit code; writes results to `out` and problems to `err`.
int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rv::server
