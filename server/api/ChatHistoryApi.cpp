// The table chat's history: each game saves the rows of its own user's messages. Only a user seated at the
// table writes to its history, and the history stays bounded (ChatHistoryLimits).
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// "~1" to "~8": one of the chat's eight emoji.
bool IsEmojiRow(const std::string& message) {
    return message.size() == 2 && message[0] == '~' && message[1] >= '1' && message[1] <= '8';
}

Response SaveChatHistory(ApiContext& ctx, const Request& req) {
    Caller caller = ctx.RequireCaller(req);
    Form f = FormOf(req);
    ctx.RequireSelf(caller, RequireText(f, "UserId", 20));
    auto tableId = ParseInt(RequireText(f, "RoomId", 20));
    if (!tableId || *tableId <= 0) throw BadRequest("RoomId must be a positive integer");
    std::string type = RequireText(f, "Type", 1);
    const ChatHistoryLimits& limits = ctx.config.chatHistory;
    std::string message = RequireText(f, "Message", limits.maxMessageChars);
    if (type == "E") {
        if (!IsEmojiRow(message)) throw BadRequest("An emoji row's Message is ~1 to ~8");
    } else if (type != "C") {
        throw BadRequest("Type is C (a text) or E (an emoji)");
    }
    // The history of a table belongs to the players seated there now.
    if (ctx.store.TableOf(caller.userId) != *tableId) throw Forbidden("You hold no seat at this table");
    int64_t now = ctx.Now();
    ctx.store.AddChatRow(*tableId,
                         {.userId = caller.userId, .type = type, .message = message, .createdAt = now},
                         limits.rowsPerTable, now - limits.maxAgeMs);
    return UpperOk({{"Message", "Chat row saved"}});
}

}  // namespace

void AddChatHistoryRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "POST", .pattern = "/ApisList/saveChatHistory", .handler = [c](Request& r) {
                    return SaveChatHistory(*c, r);
                }});
}

}  // namespace rv::server
