// `ruvak-server admin ...`: account administration straight on the database.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace rv::server {

// Commands: "list [LIMIT [OFFSET]]", "disable ...", "enable ..." with "--id ID", "--name NAME" or a bare
// USER, which may be either (refused when it is one account's id and another's user name).
// Returns the process exit code; writes results to `out` and problems to `err`.
int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace rv::server
