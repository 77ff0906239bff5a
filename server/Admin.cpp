/*
 * Carries out one administration command against the Store and returns 0 when it is done, 1 when
 * no account matches and 2 when the command line can't be used. RunAdmin picks the command by its
 * first argument. Listings take their range from Paging and print tab-separated rows under a
 * header row, while "disable" and "enable" first settle on one account through FindUser. An
 * ambiguous or malformed request therefore ends before anything is changed.
 */
#include "server/Admin.h"

#include <sstream>

#include "server/auth/SessionEnds.h"
#include "server/util/Clock.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {
namespace {

const char* kUsage =
    "usage: admin list [LIMIT [OFFSET]] | admin reports [LIMIT [OFFSET]] | "
    "admin disable|enable (--id ID | --name NAME | USER) | admin events [DAYS]\n";

// The report screen's reasons, in the order of its list (the device sends the position).
const char* const kReasons[] = {"cheating", "abusive chat", "offensive name or picture",
                                "leaving games on purpose", "something else"};

std::string ReasonText(int reason) {
    // The range check keeps a position from outside the list off the array: 4 prints "something
    // else", 7 prints "reason 7".
    if (reason >= 0 && reason < static_cast<int>(std::size(kReasons))) return kReasons[reason];
    return "reason " + std::to_string(reason);
}

// LIMIT and OFFSET of the listing commands; false (with the message) when they are not whole numbers.
bool Paging(const std::vector<std::string>& args, int64_t& limit, int64_t& offset, std::ostream& err) {
    // A value that ParseInt refuses becomes -1, so it fails the same test as a negative number.
    // "list 20" gives limit 20 and offset 0.
    limit = args.size() > 1 ? ParseInt(args[1]).value_or(-1) : 100;
    offset = args.size() > 2 ? ParseInt(args[2]).value_or(-1) : 0;
    if (limit >= 0 && offset >= 0) return true;
    err << "LIMIT and OFFSET are whole numbers\n";
    return false;
}

// An empty `user` has two meanings: if FindUser wrote a message, the arguments were refused; if
// not, the lookup found nobody and `how` tells which kind of lookup to name.
struct Found {
    std::optional<UserRecord> user;
    std::string how;  // "id" or "user name"
};

// `--id 5` and `--name 5` say what the value is. A bare value may be either; when it names one account by
// its id and another by its user name, nothing is done, so that "disable 1" never hits the wrong account.
Found FindUser(Store& store, const std::vector<std::string>& args, std::ostream& err) {
    if (args.size() == 3 && args[1] == "--id") {
        auto id = ParseInt(args[2]);
        if (!id || *id <= 0) {
            err << "--id takes a positive whole number\n";
            return {};
        }
        return {store.UserById(*id), "id"};
    }
    if (args.size() == 3 && args[1] == "--name")
        return {store.UserByName(TrimUserName(args[2])), "user name"};
    // The prefix test catches an option without its value, such as "disable --id", which would
    // otherwise be looked up as a user name. A name that really begins with "--" has to be given
    // with --name.
    if (args.size() != 2 || args[1].rfind("--", 0) == 0) {
        err << kUsage;
        return {};
    }
    const std::string& who = args[1];
    std::optional<UserRecord> byId;
    if (auto id = ParseInt(who); id && *id > 0) byId = store.UserById(*id);
    // The name is looked up even when the id matched, since a user name may consist of digits.
    // Both lookups reaching the same account is no conflict.
    auto byName = store.UserByName(TrimUserName(who));
    if (byId && byName && byId->id != byName->id) {
        err << "'" << who << "' is the id of account " << byId->id << " (" << byId->username
            << ") and the user name of account " << byName->id << ": say which with --id or --name\n";
        return {};
    }
    // With both set, they are the same account here, and it is reported as found by its user name.
    if (byName) return {byName, "user name"};
    return {byId, "id"};
}

}  // namespace

int RunAdmin(Store& store, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             int64_t nowMs) {
    if (nowMs == 0) nowMs = SystemClock().NowMs();
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    int64_t limit = 0, offset = 0;
    if (cmd == "list") {
        if (!Paging(args, limit, offset, err)) return 2;
        out << "id\tusername\temail\tstate\tdevice\n";
        for (const auto& u : store.ListUsers(limit, offset)) {
            out << u.id << '\t' << u.username << '\t' << u.email << '\t'
                << (u.disabled ? "disabled" : "active") << '\t' << (u.deviceId ? "signed-in" : "-") << '\n';
        }
        return 0;
    }
    // Newest first; a moderator acts on a report with "disable".
    if (cmd == "reports") {
        if (!Paging(args, limit, offset, err)) return 2;
        out << "report\ttime\treported\tstate\treports\treporter\treason\n";
        for (const auto& r : store.ListReports(limit, offset)) {
            out << r.id << '\t' << IsoUtc(r.createdAt) << '\t' << r.reportedId << ' ' << r.reportedName
                << '\t' << (r.reportedDisabled ? "disabled" : "active") << '\t' << r.reportsAgainst << '\t';
            if (r.reporterId)
                out << r.reporterId << ' ' << r.reporterName;
            else
                out << "(account deleted)";
            out << '\t' << ReasonText(r.reason) << '\n';
        }
        return 0;
    }
    if (cmd == "disable" || cmd == "enable") {
        if (args.size() < 2) {
            err << kUsage;
            return 2;
        }
        // FindUser's messages are collected in a buffer because their presence is what separates a
        // refused command line (exit code 2) from an account that doesn't exist (exit code 1).
        std::ostringstream why;
        Found found = FindUser(store, args, why);
        if (!why.str().empty()) {
            err << why.str();
            return 2;
        }
        if (!found.user) {
            err << "no account with the " << found.how << " " << args.back() << '\n';
            return 1;
        }
        // The flag is stored before the end of the sessions is announced, so that a server which
        // checks the account on hearing of it already finds it disabled.
        store.SetDisabled(found.user->id, cmd == "disable", nowMs);
        if (cmd == "disable") SessionEnds(store).Ended(found.user->id);  // running servers close its connections
        out << "account " << found.user->id << " (user name " << found.user->username << ", found by its "
            << found.how << ") " << (cmd == "disable" ? "disabled" : "enabled") << '\n';
        return 0;
    }
    if (cmd == "events" && args.size() <= 2) {
        // A value that isn't a number becomes 0 and fails the range test. The upper bound also
        // keeps the multiplication below small: 36600 days are about 3.2 million million
        // milliseconds, far inside 64 bits.
        int64_t days = args.size() > 1 ? ParseInt(args[1]).value_or(0) : 30;
        if (days < 1 || days > 36600) {
            err << "DAYS is a whole number from 1\n";
            return 2;
        }
        // Today is one of the days, hence the minus one: 1 starts today, 30 starts 29 days back.
        // The first ten characters of the time are its date.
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
