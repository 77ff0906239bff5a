#include "server/Admin.h"

#include "server/auth/SessionEnds.h"
#include "server/util/Clock.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

std::optional<UserRecord> FindUser(Store& store, const std::string& who) {
    if (auto id = ParseInt(who); id && *id > 0) {
        if (auto u = store.UserById(*id)) return u;
    }
    return store.UserByName(who);
}

}  // namespace

int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << "usage: admin list [LIMIT [OFFSET]] | admin disable USER | admin enable USER\n";
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "list") {
        int64_t limit = args.size() > 1 ? ParseInt(args[1]).value_or(-1) : 100;
        int64_t offset = args.size() > 2 ? ParseInt(args[2]).value_or(-1) : 0;
        if (limit < 0 || offset < 0) {
            err << "LIMIT and OFFSET are whole numbers\n";
            return 2;
        }
        out << "id\tusername\temail\tstate\tdevice\n";
        for (const auto& u : store.ListUsers(limit, offset)) {
            out << u.id << '\t' << u.username << '\t' << u.email << '\t'
                << (u.disabled ? "disabled" : "active") << '\t' << (u.deviceId ? "signed-in" : "-") << '\n';
        }
        return 0;
    }
    if ((cmd == "disable" || cmd == "enable") && args.size() == 2) {
        auto user = FindUser(store, args[1]);
        if (!user) {
            err << "no such account: " << args[1] << '\n';
            return 1;
        }
        store.SetDisabled(user->id, cmd == "disable", SystemClock().NowMs());
        if (cmd == "disable") SessionEnds(store).Ended(user->id);  // running servers close its connections
        out << "account " << user->id << " (" << user->username << ") "
            << (cmd == "disable" ? "disabled" : "enabled") << '\n';
        return 0;
    }
    err << "unknown admin command: " << cmd << '\n';
    return 2;
}

}  // namespace rv::server
