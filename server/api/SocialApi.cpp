// Sign-in through the social network and through Sign in with Apple. The device sends the identity
// provider's ID token; the social id, the Apple user id and the e-mail address are taken from that token
// once its signature, issuer, audience, expiry and nonce have been checked, never from the form.
#include <nlohmann/json.hpp>

#include "server/api/Routes.h"
#include "server/auth/Crypto.h"
#include "server/auth/IdTokenVerifier.h"
#include "server/http/Reply.h"
#include "server/util/Log.h"
#include "server/util/Text.h"
#include "server/util/UserName.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxToken = 16 * 1024;
// The lifetime given to a pending Apple sign-in: the 10 minutes a device has to choose a nickname.
constexpr int64_t kPendingMs = 10LL * 60 * 1000;
// Used nonces are remembered until their token could no longer pass the expiry check, at least a day.
constexpr int64_t kMinNonceKeepMs = 24LL * 3600 * 1000;

// Must match the PUT route in AddSocialRoutes: AppleSignIn appends the location token to it, and
// the device sends the nickname to the result.
const char* kApplePendingPrefix = "/v2/sign_in/apple/pending/";
const char* kReplayed = "This sign-in has already been used. Please sign in again.";
const char* kOtherUser = "The sign-in token belongs to another user.";
const char* kSocialOff = "Sign-in through the social network is not set up on this server.";
const char* kAppleOff = "Sign in with Apple is not set up on this server.";

// The two providers' verifiers, shared by the routes for the life of the router.
struct SocialState {
    SocialState(const ServerConfig& cfg, const Clock& clock)
        : social(cfg.socialProvider, clock), apple(cfg.appleProvider, clock) {}
    IdTokenVerifier social;
    IdTokenVerifier apple;
};


// Tells whether a device other than deviceId is bound to the user and was seen within the online
// window. A user with no bound device, or bound to this one, is never online elsewhere.
bool OnlineElsewhere(ApiContext& ctx, const UserRecord& u, const std::string& deviceId) {
    if (!u.deviceId || *u.deviceId == deviceId) return false;
    // The stored time and the presence entry can differ, so the later one counts. With neither,
    // seen stays 0 and the user is taken as long offline.
    int64_t seen = u.lastSeenAt.value_or(0);
    if (auto p = ctx.presence.Get(u.id)) seen = std::max(seen, p->lastSeenMs);
    return ctx.Now() - seen < ctx.config.onlineWindowMs();
}

// The verified claims of the form's token; a refusal (with the reason as "Message") when it does not pass
// or when its nonce completed a sign-in before.
IdClaims VerifiedClaims(ApiContext& ctx, IdTokenVerifier& verifier, const std::string& token) {
    // Only looks the nonce up and does not spend it; ConsumeNonce does that once the sign-in is
    // about to succeed. Refusals are thrown with HTTP status 200, so the reason travels in the
    // message and not in the status.
    VerifyResult v = verifier.Verify(token);
    if (!v.ok()) {
        LogInfo("identity token refused (" + verifier.provider().issuer + "): " + TokenFaultMessage(v.fault));
        throw ApiError(200, TokenFaultMessage(v.fault));
    }
    if (ctx.store.NonceUsed(verifier.provider().issuer, v.claims.nonce)) {
        LogInfo("identity token refused (" + verifier.provider().issuer + "): nonce used before");
        throw ApiError(200, kReplayed);
    }
    return v.claims;
}

void ConsumeNonce(ApiContext& ctx, IdTokenVerifier& verifier, const IdClaims& c) {
    // The later of two times wins: for a token that expires in 10 minutes it is a day from now,
    // for one valid for two days it is its expiry plus the leeway the verifier still grants.
    int64_t keepUntil = std::max(c.expiresAtMs + IdTokenVerifier::kLeewayMs, ctx.Now() + kMinNonceKeepMs);
    // The store's answer decides, not the earlier NonceUsed lookup: two requests with one token
    // can both pass that lookup, and the one that comes second here is refused. Callers must
    // therefore get past this call before they open a session.
    if (!ctx.store.ConsumeNonce(verifier.provider().issuer, c.nonce, keepUntil))
        throw ApiError(200, kReplayed);
}

struct SocialForm {
    std::string fbId, deviceId, token;
};

// Throws when a field is missing or too long. FbId is only what the form claims; SocialClaims
// compares it with the token.
SocialForm ReadSocialForm(const Form& f) {
    SocialForm s;
    s.fbId = RequireText(f, "FbId", 255);
    s.deviceId = RequireText(f, "DeviceId", kMaxDeviceId);
    auto token = OptionalText(f, "IdToken", kMaxToken);
    // An older game sends no token: it gets the same answer as a token that does not pass.
    if (!token || token->empty())
        throw ApiError(200, "Please update the game to sign in with the social network.");
    s.token = *token;
    return s;
}

// Checks that the provider is set up before verifying anything, then that the token's subject is
// the user the form names. Callers go on with c.subject, the verified id.
IdClaims SocialClaims(ApiContext& ctx, SocialState& st, const SocialForm& s) {
    if (!st.social.provider().configured()) throw ApiError(200, kSocialOff);
    IdClaims c = VerifiedClaims(ctx, st.social, s.token);
    if (c.subject != s.fbId) {
        LogInfo("identity token refused: its user is not the one the form names");
        throw ApiError(200, kOtherUser);
    }
    return c;
}

// Answers with "Status" 0 for no account, 1 for an account online on another device and 2 for a
// completed sign-in. The nonce is spent only for 2, so after a 0 the same token can still be used
// in RegisterSocialAccount.
Response CheckSocialAccount(ApiContext& ctx, SocialState& st, const Request& req) {
    SocialForm s = ReadSocialForm(FormOf(req));
    IdClaims c = SocialClaims(ctx, st, s);
    auto user = ctx.store.UserByFbId(c.subject);
    if (!user) return UpperOk({{"Status", 0}, {"Message", "No account uses this social id yet"}});
    if (user->disabled) throw ApiError(200, "This account is disabled");
    if (OnlineElsewhere(ctx, *user, s.deviceId))
        return UpperOk({{"Status", 1}, {"Message", "This account is signed in on another device"}});
    ConsumeNonce(ctx, st.social, c);
    std::string token = ctx.OpenSession(user->id, s.deviceId);
    LogInfo("user " + std::to_string(user->id) + " signed in through the social network");
    return UpperOk({{"Status", 2},
                    {"Message", "Signed in"},
                    {"UserId", std::to_string(user->id)},
                    {"SessionToken", token}});
}

// Refusals before ConsumeNonce leave the token usable, so a player whose user name is taken can
// try another one without signing in at the provider again.
Response RegisterSocialAccount(ApiContext& ctx, SocialState& st, const Request& req) {
    Form f = FormOf(req);
    SocialForm s = ReadSocialForm(f);
    std::string username = TrimUserName(RequireText(f, "Username", 200));
    std::string name = Trim(OptionalText(f, "Name", 200).value_or(""));
    IdClaims c = SocialClaims(ctx, st, s);

    // An existing account is reported before the user name is looked at, since no name could make
    // this sign-up succeed.
    if (auto existing = ctx.store.UserByFbId(c.subject)) {
        if (OnlineElsewhere(ctx, *existing, s.deviceId))
            return UpperOk({{"Status", 0}, {"Message", "This social id has an account that is online"}});
        return UpperOk({{"Status", 3}, {"Message", "This social id has an account already"}});
    }
    if (std::string why = UserNameProblem(username); !why.empty())
        return UpperOk({{"Status", 4}, {"Message", why}});
    if (ctx.store.UsernameTaken(username))
        return UpperOk({{"Status", 4}, {"Message", "This user name is taken"}});
    if (!c.email.empty() && ctx.store.EmailTaken(c.email))
        return UpperOk({{"Status", 2}, {"Message", "This e-mail address is already used"}});

    LinkedAccount a;
    a.username = username;
    a.email = c.email;
    // The name typed in the form goes before the given name from the token. One longer than
    // kMaxName characters is dropped, not cut, and the sign-up goes on without it.
    a.name = name.empty() ? c.givenName : name;
    if (Utf8Length(a.name) > kMaxName) a.name.clear();
    a.fbId = c.subject;
    ConsumeNonce(ctx, st.social, c);
    int64_t id = 0;
    // Name, e-mail address and social id were checked above, but another sign-up can take one of
    // them in between, so the store's result is mapped to the same answers. The nonce is spent by
    // now, and a further try needs a new token.
    switch (ctx.store.CreateLinkedAccount(a, ctx.Now(), id)) {
        case LinkResult::NameTaken:
            return UpperOk({{"Status", 4}, {"Message", "This user name is taken"}});
        case LinkResult::EmailTaken:
            return UpperOk({{"Status", 2}, {"Message", "This e-mail address is already used"}});
        case LinkResult::LinkTaken:
            return UpperOk({{"Status", 3}, {"Message", "This social id has an account already"}});
        case LinkResult::Created:
            break;
    }
    std::string token = ctx.OpenSession(id, s.deviceId);
    LogInfo("user " + std::to_string(id) + " signed up through the social network");
    return UpperOk({{"Status", 1},
                    {"Message", "Account created"},
                    {"UserId", std::to_string(id)},
                    {"SessionToken", token}});
}

// Apple's reply is a bare object; refusals that the game has no own text for are "Status" 5, which it
// answers with the server message.
Response AppleStatus(int status, const std::string& message) {
    return JsonReply(200, {{"Status", status}, {"Message", message}});
}

// A token leads to one of three ends: a known Apple user is signed in; a user whose nickname is
// pending gets an account and is signed in; anyone else receives a location to send a nickname to,
// and then calls this again.
Response AppleSignIn(ApiContext& ctx, SocialState& st, const Request& req) {
    Form f = FormOf(req);
    std::string idToken = RequireText(f, "identity_token", kMaxToken);
    std::string deviceId = RequireText(f, "device_id", kMaxDeviceId);
    if (!st.apple.provider().configured()) return AppleStatus(5, kAppleOff);
    IdClaims c;
    // Refusals are caught here and in signIn because this route answers with Apple's bare object;
    // a thrown ApiError would leave the handler without that shape.
    try {
        c = VerifiedClaims(ctx, st.apple, idToken);
    } catch (const ApiError& e) {
        return AppleStatus(5, e.what());
    }
    // Shared by the existing account and the newly created one. The nonce is spent before the
    // session opens, so a token that loses the race for it gets "Status" 5 and no session.
    auto signIn = [&](const UserRecord& user) {
        if (user.disabled) return AppleStatus(0, "This account is disabled");
        if (OnlineElsewhere(ctx, user, deviceId))
            return AppleStatus(3, "This account is signed in on another device");
        try {
            ConsumeNonce(ctx, st.apple, c);
        } catch (const ApiError& e) {
            return AppleStatus(5, e.what());
        }
        std::string token = ctx.OpenSession(user.id, deviceId);
        LogInfo("user " + std::to_string(user.id) + " signed in with Apple");
        return JsonReply(
            200,
            {{"Status", 1}, {"UserId", std::to_string(user.id)}, {"RoomId", ""}, {"SessionToken", token}});
    };
    if (auto user = ctx.store.UserByAppleSubject(c.subject)) return signIn(*user);

    // Found when SetAppleNickname has stored a nickname for this subject. The name was checked
    // there but not reserved, so creating the account can still fail.
    if (auto nickname = ctx.store.ApplePendingNickname(c.subject, ctx.Now())) {
        LinkedAccount a;
        a.username = *nickname;
        a.appleSubject = c.subject;
        // Apple's relay addresses may already belong to an account; the account then simply has none.
        if (!c.email.empty() && !ctx.store.EmailTaken(c.email)) a.email = c.email;
        int64_t id = 0;
        LinkResult r = ctx.store.CreateLinkedAccount(a, ctx.Now(), id);
        // Dropped whatever the result, so a nickname that failed is not tried again and the code
        // below can start a new pending sign-in.
        ctx.store.DropApplePending(c.subject);
        if (r == LinkResult::Created) {
            LogInfo("user " + std::to_string(id) + " signed up with Apple");
            return signIn(*ctx.store.UserById(id));
        }
        // Another request has created the account for this Apple user in the meantime, so that
        // account is signed in.
        if (r == LinkResult::LinkTaken) return signIn(*ctx.store.UserByAppleSubject(c.subject));
        // The nickname was taken meanwhile (or the address): ask for a nickname again.
    }
    // The device gets the token itself, while the store gets only its hash; SetAppleNickname
    // hashes what it receives to find the entry. The nonce is not spent here, so the same identity
    // token can complete the sign-in afterwards if it still passes verification.
    std::string location = NewToken();
    ctx.store.CreateApplePending(TokenHash(location), c.subject, ctx.Now(), ctx.Now() + kPendingMs);
    return JsonReply(200, {{"error", {{"Status", 11}, {"location", kApplePendingPrefix + location}}}});
}

// Runs before the user has an account, so it asks for no session: the location token alone names
// the pending sign-in. It stores the nickname only; the account is created by the next
// AppleSignIn.
Response SetAppleNickname(ApiContext& ctx, const Request& req) {
    const std::string& location = req.params.at(0);
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // and so ends in the BadRequest below.
    json body = json::parse(req.body, nullptr, false);
    const json* nick = nullptr;
    if (body.is_object() && body.contains("user") && body["user"].is_object() &&
        body["user"].contains("nickname"))
        nick = &body["user"]["nickname"];
    if (!nick || !nick->is_string()) throw BadRequest("The body must be {\"user\": {\"nickname\": name}}");
    std::string nickname = TrimUserName(nick->get<std::string>());
    CheckText("nickname", nickname, 200, false);
    if (std::string why = UserNameProblem(nickname); !why.empty()) throw BadRequest(why);
    // Gives the player an early answer while the nickname can still be changed;
    // CreateLinkedAccount decides in the end.
    if (ctx.store.UsernameTaken(nickname)) throw ApiError(409, "This user name is taken");
    // The length test comes first, so a location of the wrong size never reaches the store. It has
    // to follow the length of what NewToken returns. A wrong, unknown or expired location gets the
    // same answer.
    if (location.size() != 64 || !ctx.store.SetApplePendingNickname(TokenHash(location), nickname, ctx.Now()))
        throw NotFound("This sign-in has expired. Please sign in with Apple again.");
    return UpperOk({{"Message", "Nickname set"}});
}

}  // namespace

void AddSocialRoutes(Router& router, ApiContext& ctx) {
    ApiContext* c = &ctx;
    // The handlers hold copies of this shared pointer, which keep both verifiers alive after this
    // function returns. The context is held as a plain pointer and must outlive the router.
    auto st = std::make_shared<SocialState>(ctx.config, ctx.clock);
    // Verifying may fetch the provider's keys over the network, so these run off the network threads.
    router.Add({.method = "POST",
                .pattern = "/ApisList/checkdevice",
                .handler = [c, st](Request& r) { return CheckSocialAccount(*c, *st, r); },
                .blocking = true});
    router.Add({.method = "POST",
                .pattern = "/ApisList/fbRegister",
                .handler = [c, st](Request& r) { return RegisterSocialAccount(*c, *st, r); },
                .blocking = true});
    router.Add({.method = "POST",
                .pattern = "/v2/sign_in/apple",
                .envelope = Envelope::Bare,
                .handler = [c, st](Request& r) { return AppleSignIn(*c, *st, r); },
                .blocking = true});
    // Needs neither the verifiers nor the blocking mark, because no identity token is checked
    // here.
    router.Add({.method = "PUT",
                .pattern = "/v2/sign_in/apple/pending/{location}",
                .handler = [c](Request& r) { return SetAppleNickname(*c, r); }});
}

}  // namespace rv::server
