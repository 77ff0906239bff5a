// The statements of the reward period, the gold cards won in deals and the analytics events, prepared with
// the rest of the store's.
#pragma once

#include <vector>

#include "server/store/Database.h"

namespace rv::server {

std::vector<Statement> RewardStatements();

}  // namespace rv::server
