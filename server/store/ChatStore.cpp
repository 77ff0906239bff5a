// The table chat's history: the rows the players' games save, bounded per table and by age.
#include "server/store/Store.h"

namespace rv::server {

std::vector<Statement> ChatStatements() {
    return {
        {"chat_insert",
         "INSERT INTO chat_rows (table_id, user_id, type, message, created_at) VALUES ($1, $2, $3, $4, $5)"},
        // Everything from the row `keep` places below the newest one down: what is left is the newest `keep`.
        {"chat_trim",
         "DELETE FROM chat_rows WHERE table_id = $1 AND id <= (SELECT id FROM chat_rows WHERE table_id = $1 "
         "ORDER BY id DESC LIMIT 1 OFFSET $2)"},
        {"chat_trim_age", "DELETE FROM chat_rows WHERE table_id = $1 AND created_at < $2"},
        {"chat_history",
         "SELECT id, user_id, type, message, created_at FROM chat_rows WHERE table_id = $1 ORDER BY id"},
        {"chat_purge", "DELETE FROM chat_rows WHERE created_at < $1"},
    };
}

void Store::AddChatRow(int64_t tableId, const ChatRow& row, int64_t keepRows, int64_t oldestMs) {
    auto c = pool_->Acquire();
    InTransaction(*c, true, [&](Connection& cx) {
        cx.Run("chat_insert", {tableId, row.userId, row.type, row.message, row.createdAt});
        cx.Run("chat_trim", {tableId, keepRows});
        cx.Run("chat_trim_age", {tableId, oldestMs});
    });
}

std::vector<ChatRow> Store::ChatHistory(int64_t tableId) {
    auto c = pool_->Acquire();
    std::vector<ChatRow> out;
    for (const Row& r : c->Run("chat_history", {tableId}).rows)
        out.push_back({r.Int(0), r.Int(1), r.Text(2), r.Text(3), r.Int(4)});
    return out;
}

int64_t Store::PurgeChatHistory(int64_t oldestMs) {
    auto c = pool_->Acquire();
    return c->Run("chat_purge", {oldestMs}).affected;
}

}  // namespace rv::server
