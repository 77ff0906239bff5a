// Versioned schema migrations, written once for both SQLite and PostgreSQL.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/store/Database.h"

namespace rv::server {

struct Migration {
    int version;
    std::string description;
    std::string
        sql;  // with {ID}, {BLOB}, {REAL}, {PG_ONLY}, {BYTEWISE} for the parts that differ between the two
    // Work that SQL alone cannot do (Unicode-aware rewrites), run after `sql` in the same transaction with
    // `statements` prepared for it.
    std::vector<Statement> statements{};
    std::function<void(Connection&)> code{};
};

const std::vector<Migration>& Migrations();
std::string ForDialect(const std::string& sql, Dialect d);

}  // namespace rv::server
