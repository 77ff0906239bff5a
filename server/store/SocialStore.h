// The statements of the accounts linked to identity providers, prepared with the rest of the store's.
#pragma once

#include <cstdint>
#include <vector>

#include "server/store/Database.h"

namespace rv::server {

std::vector<Statement> SocialStatements();
// Drops used nonces and pending Apple accounts that have expired.
void PurgeSocial(Connection& c, int64_t nowMs);

}  // namespace rv::server
