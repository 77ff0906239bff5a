/*
 * Checks a signed ID token and extracts the claims the server uses. Verify parses the token, picks
 * the expected key type from its algorithm, gets the key through FindKey, checks the signature,
 * and only then reads the claims. FindKey answers from a cached map and, on a miss, lets one
 * thread at a time run Refresh, which downloads the discovery document and the key set it points
 * to. Two mutexes keep this apart: one guards the cached state briefly, the other is held across
 * the slow download, so tokens with cached keys never wait for the network.
 */
#include "server/auth/IdTokenVerifier.h"

#include <cjose/cjose.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "server/util/Log.h"

namespace rv::server {
namespace {

using json = nlohmann::json;

// Caps the body of one fetched document at 262,144 bytes; Collect enforces it while the data
// arrives.
constexpr size_t kMaxDocumentBytes = 256 * 1024;
constexpr size_t kMaxTokenBytes = 16 * 1024;

// Applied to both sides of each issuer comparison, so a trailing slash in the configuration, the
// discovery document or the token makes no difference. It strips repeated slashes too.
std::string WithoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

bool IsLoopbackHttp(const std::string& url) {
    for (const char* prefix : {"http://127.", "http://localhost:", "http://localhost/", "http://[::1]"})
        if (url.rfind(prefix, 0) == 0) return true;
    return false;
}

// libcurl's write callback, called once per received chunk. Returning a number other than the
// chunk's size makes libcurl abort the transfer with an error, so an oversized document ends as a
// failed fetch and not as a truncated body.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * n > kMaxDocumentBytes) return 0;
    out->append(data, size * n);
    return size * n;
}

std::optional<json> FetchJson(const IdTokenVerifier::Fetch& fetch, const std::string& url) {
    auto body = fetch(url);
    if (!body) return std::nullopt;
    // With exceptions turned off, invalid JSON yields a discarded value, which is not an object
    // and so fails the next test.
    json j = json::parse(*body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return j;
}

// "exp", "iat" and "nbf" are seconds, possibly with a fraction.
std::optional<int64_t> SecondsClaimMs(const json& claims, const char* name) {
    auto it = claims.find(name);
    if (it == claims.end() || !it->is_number()) return std::nullopt;
    // Scaling before the cast keeps the fraction: 1700000000.5 becomes 1700000000500.
    return static_cast<int64_t>(it->get<double>() * 1000.0);
}

// A claim that is missing or is not a string reads as empty, so callers need a single emptiness
// test for both cases.
std::string TextClaim(const json& claims, const char* name) {
    auto it = claims.find(name);
    return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "aud" may be one string or an array of them; in an array one match is enough, and entries that
// are not strings are passed over.
bool AudienceMatches(const json& claims, const std::string& clientId) {
    auto it = claims.find("aud");
    if (it == claims.end()) return false;
    if (it->is_string()) return it->get<std::string>() == clientId;
    if (!it->is_array()) return false;
    for (const auto& a : *it)
        if (a.is_string() && a.get<std::string>() == clientId) return true;
    return false;
}

// Some providers send "email_verified" as the text "true"/"false".
bool EmailUnverified(const json& claims) {
    auto it = claims.find("email_verified");
    if (it == claims.end()) return false;
    if (it->is_boolean()) return !it->get<bool>();
    if (it->is_string()) return it->get<std::string>() == "false";
    return false;
}

// Releases the JWS on each early return of Verify. Copying a handle would release the same object
// twice, so there must be one per import.
struct JwsHandle {
    cjose_jws_t* jws = nullptr;
    ~JwsHandle() {
        if (jws) cjose_jws_release(jws);
    }
};

}  // namespace

// Owns one imported key. It is shared through shared_ptr, so a key that Refresh replaces lives on
// until the last Verify using it has finished.
struct IdTokenVerifier::Key {
    cjose_jwk_t* jwk = nullptr;
    cjose_jwk_kty_t kty = CJOSE_JWK_KTY_RSA;
    ~Key() {
        if (jwk) cjose_jwk_release(jwk);
    }
};

const char* TokenFaultMessage(TokenFault fault) {
    // There is no default case, so a compiler can warn when a new fault has no text; the return
    // after the switch covers values outside the enum.
    switch (fault) {
        case TokenFault::None:
            return "";
        case TokenFault::Malformed:
        case TokenFault::NoSubject:
            return "The sign-in token could not be read. Please sign in again.";
        case TokenFault::Unsupported:
            return "The sign-in token is signed in a way this server does not accept.";
        case TokenFault::KeysUnavailable:
            return "The sign-in service cannot be reached right now. Please try again later.";
        case TokenFault::UnknownKey:
        case TokenFault::BadSignature:
            return "The sign-in token's signature is not valid.";
        case TokenFault::WrongIssuer:
            return "The sign-in token comes from another sign-in service.";
        case TokenFault::WrongAudience:
            return "The sign-in token was issued for another application.";
        case TokenFault::Expired:
            return "The sign-in token has expired. Please sign in again.";
        case TokenFault::NotYetValid:
            return "The sign-in token is not valid yet. Please check the device's clock.";
        case TokenFault::NoNonce:
            return "The sign-in token carries no nonce. Please sign in again.";
    }
    return "The sign-in token is not valid.";
}

std::optional<std::string> FetchIssuerDocument(const std::string& url) {
    // rfind with position 0 is a prefix test. The check covers the key set's address as well,
    // since that comes out of a downloaded document and not from the configuration.
    if (url.rfind("https://", 0) != 0 && !IsLoopbackHttp(url)) {
        LogWarn("identity provider address refused (https only, or http on loopback): " + url);
        return std::nullopt;
    }
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this, libcurl may use signals for name resolution timeouts, which does not work in a
    // program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 3000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl does not follow redirects unless told to, so a 302 is a failure here like any other
    // status than 200.
    if (rc != CURLE_OK || status != 200) {
        LogWarn("identity provider document not fetched: " + url + " (" +
                (rc != CURLE_OK ? std::string(curl_easy_strerror(rc)) : "HTTP " + std::to_string(status)) +
                ")");
        return std::nullopt;
    }
    return body;
}

IdTokenVerifier::IdTokenVerifier(OidcProvider provider, const Clock& clock, Fetch fetch)
    : provider_(std::move(provider)), clock_(clock), fetch_(fetch ? std::move(fetch) : FetchIssuerDocument) {
    provider_.issuer = WithoutTrailingSlash(provider_.issuer);
}

IdTokenVerifier::~IdTokenVerifier() = default;

// Builds the new key map without holding mutex_ and swaps it in at the end. Each failure returns
// before the swap, so the previous keys stay usable while the issuer is down.
bool IdTokenVerifier::Refresh() {
    auto discovery = FetchJson(fetch_, provider_.issuer + "/.well-known/openid-configuration");
    if (!discovery) return false;
    // The discovery document must be the issuer's own, or tokens of one issuer could pass as another's.
    auto iss = discovery->find("issuer");
    auto jwksUri = discovery->find("jwks_uri");
    if (iss == discovery->end() || !iss->is_string() ||
        WithoutTrailingSlash(iss->get<std::string>()) != provider_.issuer || jwksUri == discovery->end() ||
        !jwksUri->is_string()) {
        LogWarn("identity provider " + provider_.issuer +
                ": discovery document names another issuer or no keys");
        return false;
    }
    auto jwks = FetchJson(fetch_, jwksUri->get<std::string>());
    if (!jwks || !jwks->contains("keys") || !(*jwks)["keys"].is_array()) return false;
    std::map<std::string, std::shared_ptr<const Key>> keys;
    for (const auto& k : (*jwks)["keys"]) {
        if (!k.is_object()) continue;
        // "use" is optional: a key without it is taken, one marked for another purpose such as
        // encryption is not.
        if (k.contains("use") && k["use"] != "sig") continue;
        std::string text = k.dump();
        cjose_err err{};
        cjose_jwk_t* jwk = cjose_jwk_import(text.c_str(), text.size(), &err);
        // A key that cjose cannot import is skipped, so one unsupported entry does not cost the
        // others.
        if (!jwk) continue;
        auto key = std::make_shared<Key>();
        key->jwk = jwk;
        key->kty = cjose_jwk_get_kty(jwk, &err);
        const char* kid = cjose_jwk_get_kid(jwk, &err);
        // A key without an id is filed under the empty string, which is also what Verify looks up
        // for a token without one.
        keys[kid ? kid : ""] = std::move(key);
    }
    std::lock_guard lock(mutex_);
    // Replaces the map as a whole, so keys the issuer has withdrawn are no longer found.
    keys_ = std::move(keys);
    return true;
}

// Looks in the cache, then again after waiting for refreshMutex_, and only then fetches. The lock
// order is refreshMutex_ before mutex_, and mutex_ must be free when Refresh is called because
// Refresh takes it. Null means that no usable key was found, whether or not a fetch was made.
std::shared_ptr<const IdTokenVerifier::Key> IdTokenVerifier::FindKey(const std::string& kid) {
    auto lookup = [&]() -> std::shared_ptr<const Key> {
        std::lock_guard lock(mutex_);
        auto it = keys_.find(kid);
        if (it != keys_.end()) return it->second;
        // A token without a key id is checked against a sole published key.
        if (kid.empty() && keys_.size() == 1) return keys_.begin()->second;
        return nullptr;
    };
    if (auto key = lookup()) return key;
    std::lock_guard refresh(refreshMutex_);
    if (auto key = lookup()) return key;  // fetched meanwhile by another request
    int64_t now = clock_.NowMs();
    {
        // Failed fetches count too: an issuer that is down is not asked again for every token.
        std::lock_guard lock(mutex_);
        // After an attempt at 100,000 ms, a miss at 105,000 returns at once and one at 110,000
        // fetches again. attempted_ lets the first fetch through whatever the clock reads.
        if (attempted_ && now - lastRefreshMs_ < kMinRefreshMs) return nullptr;
    }
    bool fetched = Refresh();
    {
        std::lock_guard lock(mutex_);
        lastRefreshMs_ = now;
        attempted_ = true;
        fetchedOnce_ = fetchedOnce_ || fetched;
    }
    return lookup();
}

// Callers must test ok() before using the claims: a token refused for its nonce comes back with
// its subject already filled in.
VerifyResult IdTokenVerifier::Verify(const std::string& token) {
    VerifyResult result;
    auto fail = [&](TokenFault f) {
        result.fault = f;
        return result;
    };
    if (token.empty() || token.size() > kMaxTokenBytes) return fail(TokenFault::Malformed);
    cjose_err err{};
    JwsHandle handle{cjose_jws_import(token.c_str(), token.size(), &err)};
    if (!handle.jws) return fail(TokenFault::Malformed);
    cjose_header_t* header = cjose_jws_get_protected(handle.jws);
    const char* alg = header ? cjose_header_get(header, CJOSE_HDR_ALG, &err) : nullptr;
    const char* kidText = header ? cjose_header_get(header, CJOSE_HDR_KID, &err) : nullptr;
    if (!alg) return fail(TokenFault::Malformed);
    // Only the asymmetric algorithms the providers use: "none" and the HMAC family would let anyone who
    // knows the public key (or nothing) make tokens.
    std::string algorithm = alg;
    cjose_jwk_kty_t wantKty;
    if (algorithm == "RS256")
        wantKty = CJOSE_JWK_KTY_RSA;
    else if (algorithm == "ES256")
        wantKty = CJOSE_JWK_KTY_EC;
    else
        return fail(TokenFault::Unsupported);

    // The key id comes from a header whose signature is still unchecked, so it serves only to
    // choose among the issuer's own keys.
    auto key = FindKey(kidText ? kidText : "");
    if (!key) {
        std::lock_guard lock(mutex_);
        // Once a fetch has succeeded, a miss is blamed on the token; before that, on the
        // unreachable issuer.
        return fail(fetchedOnce_ ? TokenFault::UnknownKey : TokenFault::KeysUnavailable);
    }
    // Ties the algorithm the token claims to the type of the published key, so an ES256 token
    // naming an RSA key stops here.
    if (key->kty != wantKty) return fail(TokenFault::Unsupported);
    if (!cjose_jws_verify(handle.jws, key->jwk, &err)) return fail(TokenFault::BadSignature);

    uint8_t* plain = nullptr;
    size_t plainLen = 0;
    if (!cjose_jws_get_plaintext(handle.jws, &plain, &plainLen, &err)) return fail(TokenFault::Malformed);
    // The plaintext buffer belongs to the JWS and must not be freed here; the claims are parsed
    // from a copy.
    json claims = json::parse(std::string(reinterpret_cast<const char*>(plain), plainLen), nullptr, false);
    if (!claims.is_object()) return fail(TokenFault::Malformed);

    if (WithoutTrailingSlash(TextClaim(claims, "iss")) != provider_.issuer)
        return fail(TokenFault::WrongIssuer);
    if (!AudienceMatches(claims, provider_.clientId)) return fail(TokenFault::WrongAudience);
    int64_t now = clock_.NowMs();
    auto exp = SecondsClaimMs(claims, "exp");
    // A missing "exp" counts as expired. With "exp" at 1,000 s the token passes up to and
    // including 1,060,000 ms.
    if (!exp || now > *exp + kLeewayMs) return fail(TokenFault::Expired);
    for (const char* early : {"iat", "nbf"}) {
        auto t = SecondsClaimMs(claims, early);
        // Both claims are optional. An "iat" of 1,000 s is accepted from 940,000 ms on.
        if (t && *t > now + kLeewayMs) return fail(TokenFault::NotYetValid);
    }
    IdClaims& c = result.claims;
    c.subject = TextClaim(claims, "sub");
    if (c.subject.empty() || c.subject.size() > 255) return fail(TokenFault::NoSubject);
    c.nonce = TextClaim(claims, "nonce");
    if (c.nonce.empty() || c.nonce.size() > 255) return fail(TokenFault::NoNonce);
    if (!EmailUnverified(claims)) c.email = TextClaim(claims, "email");
    c.name = TextClaim(claims, "name");
    c.givenName = TextClaim(claims, "given_name");
    // The token's own expiry, without the leeway.
    c.expiresAtMs = *exp;
    return result;
}

}  // namespace rv::server
