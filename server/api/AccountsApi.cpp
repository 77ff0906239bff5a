// Server settings, the device check, sign-in, sign-up, the user-name check, password reminders and the
// reset page, account transfer, sign-out and account deletion.
#include <nlohmann/json.hpp>

#include "server/api/Html.h"
#include "server/api/Routes.h"
#include "server/auth/Crypto.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// Counted in characters, since RequireText() measures with Utf8Length(), and before the address is
// trimmed.
constexpr size_t kMaxEmail = 254;
// Compared with size(), so this limit is in bytes: a password of two-byte letters may hold 512 of
// them.
constexpr size_t kMaxPassword = 1024;

// A light check: the device validates the address form itself; the server only refuses what cannot be mailed.
bool ValidEmail(const std::string& email) {
    size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    if (domain.empty() || domain.find('.') == std::string::npos || domain.front() == '.' ||
        domain.back() == '.')
        return false;
    // These characters separate or wrap addresses in a mail header, so a text holding one would
    // not read as a single plain recipient.
    for (char c : email)
        if (c == ' ' || c == ',' || c == ';' || c == '<' || c == '>') return false;
    return true;
}

// The network side of every limit in these handlers. The sign-in limiter takes it bare, the hourly
// ones behind an "ip:" prefix.
std::string ClientIp(const Request& req) {
    return req.remoteIp;
}

struct Credentials {
    std::string username, password, deviceId;
};

// The user name of a form, trimmed as on every path that takes one.
std::string ReadUserName(const Form& f, const std::string& field) {
    // The limit of 200 applies before trimming. The second test for emptiness catches a name that
    // RequireText() accepts but of which TrimUserName() leaves nothing.
    std::string name = TrimUserName(RequireText(f, field, 200));
    if (name.empty()) throw BadRequest(field + " is missing");
    return name;
}

// Throws BadRequest at the first field that is missing or too long. A sign-in or transfer runs
// this twice on the same form: once in CredentialsHold() and again in the handler.
Credentials ReadCredentials(const Form& f) {
    Credentials c;
    c.username = ReadUserName(f, "Username");
    // Read with Get() and not RequireText(): spaces belong to a password, so one made only of
    // spaces is accepted and nothing is trimmed. SignUp() and ResetSubmit() hash the raw text as
    // well, and the two must match byte for byte.
    const std::string* pw = f.Get("Password");
    if (!pw || pw->empty()) throw BadRequest("Password is missing");
    if (pw->size() > kMaxPassword) throw BadRequest("Password is too long");
    c.password = *pw;
    c.deviceId = RequireText(f, "DeviceId", kMaxDeviceId);
    return c;
}

// How long a sign-in or transfer waits before its password is checked (the account has failed a few times
// lately), worked out before the request goes to the hashing pool.
int64_t CredentialsHold(ApiContext& ctx, const Request& req) {
    // Only asks for the hold and records no outcome. CheckCredentials() asks the limiter again
    // when the handler runs, because other attempts on the account may have failed during the
    // wait.
    Credentials c = ReadCredentials(FormOf(req));
    return ctx.signIns.Check(UserNameKey(c.username), ClientIp(req)).holdMs;
}

// Checks user name and password, counting failures per account and per client address.
// Returns the account, or none for wrong credentials; throws when a limit refuses the attempt.
std::optional<UserRecord> CheckCredentials(ApiContext& ctx, const Request& req, const Credentials& c) {
    // The same key as in CredentialsHold() and ResetSubmit(), so that holding, counting and
    // clearing all reach one counter per account.
    std::string key = UserNameKey(c.username), ip = ClientIp(req);
    auto verdict = ctx.signIns.Check(key, ip);
    // Decided before the account is read or the password hashed, so a refused attempt costs
    // neither, and it is not counted as a further failure.
    if (verdict.refuseMs)
        throw RateLimited(std::string(verdict.byAddress ? "Too many failed sign-ins from your network."
                                                        : "Too many failed sign-ins for this user name.") +
                          " Please wait " + WaitText(verdict.refuseMs) + " and try again.");
    auto user = ctx.store.UserByName(c.username);
    // An unknown name is checked against a hash of its own, so that it takes as long as a known one.
    bool matches = VerifyPassword(c.password, user ? user->passwordHash : ctx.unknownUserHash);
    // An unknown name counts as a failure just like a wrong password, and both return none, so the
    // callers give one answer for the two cases. Without a user the result of the comparison is
    // ignored.
    if (!user || !matches) {
        ctx.signIns.Failed(key, ip);
        return std::nullopt;
    }
    // The password was right, which is all that is counted here; whether the account is disabled
    // is left to the callers.
    ctx.signIns.Succeeded(key, ip);
    return user;
}

// The table the user still sits at, so that the device can take the seat up again after a restart.
std::string SeatedTable(ApiContext& ctx, int64_t userId) {
    // TableOf() gives 0 for a user without a seat. That becomes an empty text, so the device never
    // sees a table "0".
    int64_t t = ctx.store.TableOf(userId);
    return t ? std::to_string(t) : std::string();
}

// The later of the stored time and the one in memory, because presence is written to the database
// only now and then. With 1000 stored and 61000 in memory the result is 61000; a user never seen
// gives 0, which SignIn() takes as long offline.
int64_t LastSeen(ApiContext& ctx, const UserRecord& u) {
    int64_t seen = u.lastSeenAt.value_or(0);
    if (auto p = ctx.presence.Get(u.id)) seen = std::max(seen, p->lastSeenMs);
    return seen;
}

// Built from the configuration alone, without a session or the database, so a device can ask
// before anyone has signed in.
Response Settings(ApiContext& ctx) {
    const ClientSettings& s = ctx.config.client;
    json body = {{"Error", false},
                 {"Build", s.minimalBuild},
                 {"UrlAndroid", s.urlAndroid},
                 {"time_setting", s.timeSetting},
                 {"AutoKickTimeout", s.autoKickTimeout},
                 {"show_effects", s.showEffects},
                 {"collectibles_chance", s.collectiblesChance}};
    // Without a sponsor the key is left out altogether instead of being sent with empty fields.
    if (!s.sponsorCompany.empty())
        body["sponsor"] = {{"SponsorCompany", s.sponsorCompany}, {"Website", s.sponsorWebsite}};
    return JsonReply(200, body);
}

// Tells a starting device whether its stored session still holds. A missing, unknown or foreign
// token is no error here: the answer stays "NotRegistered" with an empty UserId.
Response CheckSignIn(ApiContext& ctx, const Request& req) {
    Form q = QueryOf(req);
    std::string deviceId = RequireText(q, "DeviceId", kMaxDeviceId);
    json r = {{"IsAvailable", "NotRegistered"}, {"UserId", ""}};
    std::string_view token = BearerTokenOf(req);
    auto s = token.empty() ? nullptr : ctx.LookupToken(token);
    // A token counts only on the device it was issued to, and only if it is a session; a deletion
    // grant is looked up the same way but has another kind.
    if (s && s->kind == "session" && s->deviceId == deviceId) {
        // LookupToken() also returns revoked sessions, which is what lets this case be told apart:
        // the device learns that another sign-in replaced it, while any other reason for revoking
        // stays "NotRegistered".
        if (s->revoked && *s->revoked == "takeover") {
            r["IsAvailable"] = "AlreadySignin";
        } else if (!s->revoked && !s->disabled && s->boundDevice && *s->boundDevice == deviceId) {
            // Reached only with a live session of an enabled account that is still bound to this
            // device. The token sent back is the one that came in; no new session is opened.
            r["IsAvailable"] = "True";
            r["UserId"] = std::to_string(s->userId);
            r["SessionToken"] = std::string(token);
        }
    }
    return UpperOk(r);
}

// Checks run from the password to the account's state and then to its device, and a session is
// opened only after all of them. With an online window of 60000 ms, an account seen 45000 ms ago
// on another device is refused with Status 3; at exactly 60000 ms it may sign in. The same device
// is let in at any time.
Response SignIn(ApiContext& ctx, const Request& req) {
    Credentials c = ReadCredentials(FormOf(req));
    auto user = CheckCredentials(ctx, req, c);
    if (!user) return UpperOk({{"Status", 2}, {"Message", "Wrong user name or password"}});
    // Said only after the password matched, so a guess at a name does not learn that the account
    // is disabled.
    if (user->disabled) return UpperOk({{"Status", 0}, {"Message", "This account is disabled"}});
    // The account is in use on another device right now: refuse rather than pull it away mid-game.
    if (user->deviceId && *user->deviceId != c.deviceId &&
        ctx.Now() - LastSeen(ctx, *user) < ctx.config.onlineWindowMs())
        return UpperOk({{"Status", 3}, {"Message", "This account is signed in on another device"}});
    // Ends the user's older sessions as well, so the token returned here is the one that counts
    // from now on.
    std::string token = ctx.OpenSession(user->id, c.deviceId);
    LogInfo("user " + std::to_string(user->id) + " signed in");
    return UpperOk({{"Status", 1},
                    {"Message", "Signed in"},
                    {"UserId", std::to_string(user->id)},
                    {"RoomId", SeatedTable(ctx, user->id)},
                    {"SessionToken", token}});
}

// The form is read first, then the network's allowance is used up, then come the checks that need
// no database, then the lookups, and the costly password hash last. Status 2 points at the name
// and 3 at the e-mail address.
Response SignUp(ApiContext& ctx, const Request& req) {
    Form f = FormOf(req);
    std::string username = ReadUserName(f, "Username");
    std::string email = Trim(RequireText(f, "Email", kMaxEmail));
    const std::string* pw = f.Get("Password");
    if (!pw || pw->empty()) throw BadRequest("Password is missing");
    if (pw->size() > kMaxPassword) throw BadRequest("Password is too long");
    std::string deviceId = RequireText(f, "DeviceId", kMaxDeviceId);

    // The answer holds two flags: the outer "Error" is set for trouble with the e-mail address,
    // the inner one when the rate limit refuses. A name that is taken sets neither and is told by
    // its Status alone. The HTTP status is 200 in every case.
    auto reply = [](int status, const std::string& message, bool emailError, bool refused = false) {
        json body = {{"Error", emailError},
                     {"Response", {{"Error", refused}, {"Status", status}, {"Message", message}}}};
        return JsonReply(200, body);
    };
    // Every request counts, a refused one too: each tells whether a name or an address is in use.
    if (int64_t wait = ctx.signUpsByIp.Take("ip:" + ClientIp(req)))
        return reply(kStatusRateLimited,
                     "Too many new accounts from your network. Please try again in " + WaitText(wait) + ".",
                     false, true);
    if (std::string problem = UserNameProblem(username); !problem.empty()) return reply(2, problem, false);
    if (!ValidEmail(email)) return reply(3, "This e-mail address cannot be used", true);
    // Looking first spares the hash for names and addresses already in use. It settles nothing, as
    // another request can still take them before CreateAccount() runs.
    if (ctx.store.UsernameTaken(username)) return reply(2, "This user name is taken", false);
    if (ctx.store.UserByEmail(email)) return reply(3, "This e-mail address is already used", true);

    int64_t id = 0;
    // CreateAccount() has the last word: of two sign-ups that both passed the lookups above with
    // one name, the later gets NameTaken here and the same answer as if the lookup had found it.
    // The id is used only after Created.
    switch (
        ctx.store.CreateAccount(username, email, HashPassword(*pw, ctx.config.passwordCost), ctx.Now(), id)) {
        case CreateResult::NameTaken:
            return reply(2, "This user name is taken", false);
        case CreateResult::EmailTaken:
            return reply(3, "This e-mail address is already used", true);
        case CreateResult::Created:
            break;
    }
    std::string token = ctx.OpenSession(id, deviceId);
    LogInfo("user " + std::to_string(id) + " signed up");
    // Written out because reply() has no room for the user id and the token; the two nested
    // "Error" flags keep the same places.
    json body = {{"Error", false},
                 {"Response",
                  {{"Error", false},
                   {"Status", 1},
                   {"Message", "Account created"},
                   {"UserId", std::to_string(id)},
                   {"SessionToken", token}}}};
    return JsonReply(200, body);
}

// "Status" 1 also for a name that sign-up would refuse, so that the check and the sign-up agree.
Response CheckUsername(ApiContext& ctx, const Request& req) {
    Form q = QueryOf(req);
    std::string name = ReadUserName(q, "username");
    // Take() returns 0 when the request is allowed, else the time to wait. A request without a
    // name has thrown before this point and uses up nothing.
    if (int64_t wait = ctx.nameChecksByIp.Take("ip:" + ClientIp(req)))
        throw RateLimited("Too many user-name checks from your network. Please try again in " +
                          WaitText(wait) + ".");
    // The rules come before the lookup, so a name that breaks them is answered with the reason and
    // never reaches the database.
    if (std::string problem = UserNameProblem(name); !problem.empty())
        return UpperOk({{"Status", 1}, {"Message", problem}});
    bool taken = ctx.store.UsernameTaken(name);
    return UpperOk({{"Status", taken ? 1 : 0}, {"Message", taken ? "taken" : "free"}});
}

// Unknown, malformed and disabled addresses all get the closing answer that a real account gets;
// the only difference is whether a mail is sent.
Response ForgotPassword(ApiContext& ctx, const Request& req) {
    Form q = QueryOf(req);
    std::string email = Trim(RequireText(q, "Email", kMaxEmail));
    // Both limits count requests, not accounts, so the answer says nothing about whether the address exists.
    // The one per address is short: an owner who finds it used (by someone else) has those mails, each
    // with a link that works.
    if (int64_t wait = ctx.reminderByIp.Take("ip:" + ClientIp(req)))
        throw RateLimited("Too many password reminders from your network. Please try again in " +
                          WaitText(wait) + ".");
    if (int64_t wait = ctx.reminderByEmail.Take("mail:" + AsciiLower(email)))
        throw RateLimited(
            "Reminders for this address were sent just now; each one holds a link that works. "
            "Please check your mail, or ask again in " +
            WaitText(wait) + ".");
    // A malformed address skips the lookup and then runs on as an unknown one, without an error of
    // its own.
    auto user = ValidEmail(email) ? ctx.store.UserByEmail(email) : std::nullopt;
    if (user && !user->disabled) {
        // The token itself goes only into the mail; the store gets its hash and the time it
        // expires. ResetHtmlPage() and ResetSubmit() hash the token of the link again to find the
        // entry.
        std::string token = NewToken();
        int64_t now = ctx.Now();
        ctx.store.CreateReset(TokenHash(token), user->id, now, now + ctx.config.resetLinkMs);
        std::string link = ctx.publicUrl + "/reset-password?token=" + token;
        Mail m;
        // The address stored with the account, not the one typed into the request.
        m.to = user->email;
        m.subject = "Reset your Ruvak password";
        m.body =
            "Hello " + user->username +
            ",\n\nsomeone (hopefully you) asked to reset the password of your Ruvak account.\n"
            "Open this link within the next hour to choose a new password:\n\n" +
            link +
            "\n\nThe link works once. If you did not ask for it, ignore this mail; your password stays as "
            "it is.\n";
        ctx.mailer.Send(std::move(m));
        LogInfo("password reset link made for user " + std::to_string(user->id));
    }
    return UpperOk(
        {{"Message", "If an account uses this address, a link to reset its password is on its way."}});
}

// Takes the account over to this device. Unlike SignIn() it does not look at whether the other
// device is online, so this is the way to move an account that is still in use there.
Response TransferAccount(ApiContext& ctx, const Request& req) {
    Credentials c = ReadCredentials(FormOf(req));
    auto user = CheckCredentials(ctx, req, c);
    if (!user) return UpperOk({{"Status", 2}, {"Message", "Wrong user name or password"}});
    if (user->disabled) throw ApiError(200, "This account is disabled");
    // Tested before OpenSession(), so a repeated transfer leaves the running session alone instead
    // of replacing it.
    if (user->deviceId && *user->deviceId == c.deviceId)
        return UpperOk({{"Status", 0}, {"Message", "This account is already on this device"}});
    // The session on the old device ends here, and the transfer is recorded after that.
    std::string token = ctx.OpenSession(user->id, c.deviceId);
    ctx.store.SetTransferred(user->id, ctx.Now());
    LogInfo("user " + std::to_string(user->id) + " moved to a new device");
    return UpperOk({{"Status", 1},
                    {"Message", "Account transferred"},
                    {"UserId", std::to_string(user->id)},
                    {"SessionToken", token}});
}

// Succeeds for a session that is already over too, so a device can always finish signing out. Only
// a live session gets a DeletionGrant, a token that DeleteAccount() accepts in place of the
// session that ends here.
Response LogOut(ApiContext& ctx, const Request& req) {
    Form f = FormOf(req);
    std::string userId = RequireText(f, "UserId", 20);
    // Only has to be present and well formed: the value is dropped, and the device comes from the
    // session.
    RequireText(f, "DeviceId", kMaxDeviceId);
    std::string_view token = BearerTokenOf(req);
    auto s = token.empty() ? nullptr : ctx.LookupToken(token);
    if (!s || s->kind != "session" || s->revoked || s->disabled) {
        // The session is over already (a sign-in elsewhere, a new password, a disabled or deleted account)
        // or was never known: the device is signed out either way. No deletion grant: only a live session
        // may authorise deleting the account.
        return UpperOk({{"Message", "Signed out"}});
    }
    // Looks the token up again to get its hash, and throws if the session ended since the check
    // above.
    Caller caller = ctx.RequireCaller(req);
    ctx.RequireSelf(caller, userId);
    // The caller gets the grant itself, the store its hash with a lifetime of deleteGrantMs.
    std::string grant = NewToken();
    int64_t now = ctx.Now();
    // The session's own device is unbound, whatever the form says.
    ctx.store.SignOut(caller.userId, caller.tokenHash, caller.session.deviceId, TokenHash(grant), now,
                      now + ctx.config.deleteGrantMs);
    // After SignOut(), not before: a request arriving in between would otherwise put the still
    // live session back into the cache.
    ctx.sessions.DropUser(caller.userId);
    ctx.sessionEnds.Ended(caller.userId);
    LogInfo("user " + std::to_string(caller.userId) + " signed out");
    return UpperOk({{"Message", "Signed out"}, {"DeletionGrant", grant}});
}

// Accepts two kinds of bearer token: a live session, or the grant that LogOut() handed out. Either
// must belong to the user named in the path.
Response DeleteAccount(ApiContext& ctx, const Request& req) {
    int64_t target = RequireUserId(req.params.at(0));
    std::string_view token = BearerTokenOf(req);
    if (token.empty()) throw Unauthorized("Sign in first");
    std::string hash;
    auto s = ctx.LookupToken(token, &hash);
    if (!s || s->revoked) throw Unauthorized("This deletion is not authorised");
    // Compared before the grant is consumed, so a grant of user 7 sent for user 8 is refused and
    // remains usable for 7.
    if (s->userId != target) throw Forbidden("You can only delete your own account");
    if (s->kind == "delete") {
        // Using the grant up in the store is the real test, as the entry that LookupToken() found
        // may come from the cache. It is then dropped from the cache whatever the outcome, and the
        // owner is compared once more.
        auto owner = ctx.store.ConsumeDeleteGrant(hash, ctx.Now());
        ctx.sessions.DropToken(TokenDigestOf(token));
        if (!owner || *owner != target) throw Unauthorized("This deletion grant has expired or was used");
    } else if (s->kind != "session" || s->disabled) {
        throw Unauthorized("This deletion is not authorised");
    }
    // False when the account is gone already, for example after a second request of the same user.
    if (!ctx.store.DeleteUser(target)) throw NotFound("No such account");
    // The row goes first, then what memory still holds of the user: sessions, counts and presence.
    // Left in place, these would go on answering for an account that no longer exists.
    ctx.sessions.DropUser(target);
    ctx.counts.Drop(target);
    ctx.presence.Forget(target);
    ctx.sessionEnds.Ended(target);
    LogInfo("user " + std::to_string(target) + " deleted");
    return UpperOk({{"Message", "Account deleted"}});
}

// Carries the token in a hidden field, so that the form can be sent again after a typing mistake.
// Both inserted values are escaped; the passwords typed before are not filled in again.
std::string ResetForm(const std::string& token, const std::string& error) {
    std::string html;
    if (!error.empty()) html += "<p class=\"err\">" + HtmlEscape(error) + "</p>";
    html +=
        "<form method=\"post\" action=\"/reset-password\">"
        "<input type=\"hidden\" name=\"token\" value=\"" +
        HtmlEscape(token) +
        "\"><label>New password<input type=\"password\" name=\"password\" autocomplete=\"new-password\" "
        "required></label><label>Repeat it<input type=\"password\" name=\"confirm\" "
        "autocomplete=\"new-password\" required></label><button type=\"submit\">Set password</button></form>";
    return html;
}

// One text for a missing, malformed, unknown, used or expired token, so the page does not tell
// which it was.
const char* kLinkInvalid = "<p>This link has expired or was already used. Ask the game for a new one.</p>";

Response ResetHtmlPage(ApiContext& ctx, const Request& req) {
    // Parsed directly and not through QueryOf(), which would throw: a person in a browser should
    // get a page for a broken link too.
    auto q = ParseUrlEncoded(req.query);
    const std::string* token = q ? q->Get("token") : nullptr;
    // Tokens are 64 characters long, so other lengths are refused without a lookup. PeekReset()
    // leaves the link usable: opening the page does not spend it, only CompleteReset() does.
    if (!token || token->size() != 64 || !ctx.store.PeekReset(TokenHash(*token), ctx.Now()))
        return HtmlPage(400, "Reset your password", kLinkInvalid);
    return HtmlPage(200, "Reset your password", ResetForm(*token, ""));
}

Response ResetSubmit(ApiContext& ctx, const Request& req) {
    std::string error;
    auto f = ParseBody(req.Header("content-type"), req.body, error);
    if (!f) return HtmlPage(400, "Reset your password", "<p>The form could not be read.</p>");
    const std::string* token = f->Get("token");
    const std::string* pw = f->Get("password");
    const std::string* confirm = f->Get("confirm");
    // Checked before the passwords are looked at, so a dead link gets its message at once and
    // costs no hash.
    if (!token || token->size() != 64 || !ctx.store.PeekReset(TokenHash(*token), ctx.Now()))
        return HtmlPage(400, "Reset your password", kLinkInvalid);
    std::string problem;
    // The first problem found is the one shown. The form comes back with the same token, and the
    // link is not used up by a mistake.
    if (!pw || pw->empty())
        problem = "Please type a new password.";
    else if (pw->size() > kMaxPassword || !IsValidUtf8(*pw))
        problem = "This password cannot be used.";
    else if (!confirm || *confirm != *pw)
        problem = "The two passwords differ.";
    if (!problem.empty()) return HtmlPage(400, "Reset your password", ResetForm(*token, problem));
    // Hashing takes time, and the same link may be used by another submission meanwhile.
    // CompleteReset() therefore decides again and returns none to the one that came too late.
    auto userId =
        ctx.store.CompleteReset(TokenHash(*token), HashPassword(*pw, ctx.config.passwordCost), ctx.Now());
    if (!userId) return HtmlPage(400, "Reset your password", kLinkInvalid);
    // Sessions from before the change must not go on being answered from the cache.
    ctx.sessions.DropUser(*userId);
    // The owner proved the account is theirs: failed sign-ins counted against it no longer slow it down.
    if (auto user = ctx.store.UserById(*userId)) ctx.signIns.ClearAccount(UserNameKey(user->username));
    ctx.sessionEnds.Ended(*userId);
    LogInfo("user " + std::to_string(*userId) + " set a new password");
    return HtmlPage(200, "Password changed",
                    "<p>Your password has been changed. Sign in with it in the game.</p>");
}

}  // namespace

// The handlers keep a pointer to the context, so it has to outlive the router; Server declares
// api_ before router_, which destroys them in the right order. Routes whose handlers hash or
// verify a password are marked blocking.
void AddAccountRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    router.Add({.method = "GET",
                .pattern = "/v2/settings",
                .envelope = Envelope::Bare,
                .handler = [c](Request&) { return Settings(*c); },
                .quick = true});
    router.Add({.method = "GET", .pattern = "/ApisList/checkSingIn", .handler = [c](Request& r) {
                    return CheckSignIn(*c, r);
                }});
    // Shared by sign-in and transfer, the two routes that check a password against the failure
    // counters.
    auto hold = [c](const Request& r) { return CredentialsHold(*c, r); };
    router.Add({.method = "POST",
                .pattern = "/ApisList/signIn",
                .handler = [c](Request& r) { return SignIn(*c, r); },
                .blocking = true,
                .holdMs = hold});
    // Behind sign-ins in the hashing queue: a flood of new accounts must not keep players from signing in.
    router.Add({.method = "POST",
                .pattern = "/ApisList/signUp",
                .handler = [c](Request& r) { return SignUp(*c, r); },
                .blocking = true,
                .lowPriority = true});
    router.Add({.method = "GET", .pattern = "/v2/users", .handler = [c](Request& r) {
                    return CheckUsername(*c, r);
                }});
    router.Add({.method = "GET", .pattern = "/ApisList/forgotPassword", .handler = [c](Request& r) {
                    return ForgotPassword(*c, r);
                }});
    router.Add({.method = "POST",
                .pattern = "/ApisList/transferAccount",
                .handler = [c](Request& r) { return TransferAccount(*c, r); },
                .blocking = true,
                .holdMs = hold});
    router.Add({.method = "POST", .pattern = "/ApisList/logOut", .handler = [c](Request& r) {
                    return LogOut(*c, r);
                }});
    router.Add({.method = "DELETE", .pattern = "/v2/users/{id}", .handler = [c](Request& r) {
                    return DeleteAccount(*c, r);
                }});
    router.Add({.method = "GET",
                .pattern = "/reset-password",
                .envelope = Envelope::Plain,
                .handler = [c](Request& r) { return ResetHtmlPage(*c, r); }});
    // Setting the password needs a hash, hence blocking; the GET above only looks the token up.
    router.Add({.method = "POST",
                .pattern = "/reset-password",
                .envelope = Envelope::Plain,
                .handler = [c](Request& r) { return ResetSubmit(*c, r); },
                .blocking = true});
}

}  // namespace rv::server
