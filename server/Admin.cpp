#include "server/Admin.h"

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

int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             int64_t nowMs) {
    if (nowMs == 0) nowMs = SystemClock().NowMs();
    if (args.empty()) {
        err << "usage: admin list [LIMIT [OFFSET]] | admin disable USER | admin enable USER | admin events "
               "[DAYS]\n";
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
        store.SetDisabled(user->id, cmd == "disable", nowMs);
        out << "account " << user->id << " (" << user->username << ") "
            << (cmd == "disable" ? "disabled" : "enabled") << '\n';
        return 0;
    }
    if (cmd == "events" && args.size() <= 2) {
        int64_t days = args.size() > 1 ? ParseInt(args[1]).value_or(0) : 30;
        if (days < 1 || days > 36600) {
            err << "DAYS is a whole number from 1\n";
            return 2;
        }
        int64_t from = nowMs - (days - 1) * 24 * 3600 * 1000;
        out << "day\tevent\tservice\tcount\n";
        for (const auto& c : store.EventCounts(IsoUtc(from).substr(0, 10)))
            out << c.day << '\t' << c.name << '\t' << c.service << '\t' << c.count << '\n';
        return 0;
    }
    err << "unknown admin command: " << cmd << '\n';
    return 2;
}

}  // namespace rv::server
