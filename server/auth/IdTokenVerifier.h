// Verifies OpenID Connect ID tokens of one identity provider: the signature against the keys the issuer
// publishes (fetched through its discovery document, cached, fetched again when a token names a key id
// that the cache lacks), then issuer, audience, expiry and the presence of a nonce. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/Config.h"
#include "server/util/Clock.h"

namespace rv::server {

// What the game takes from a verified token.
struct IdClaims {
    std::string subject;
    std::string email;  // empty unless present and not marked unverified
    std::string name;
    std::string givenName;
    std::string nonce;
    int64_t expiresAtMs = 0;
};

enum class TokenFault {
    None,
    Malformed,        // not a compact JWS with JSON header and claims
    Unsupported,      // an algorithm other than RS256 / ES256, or a key of the wrong type
    KeysUnavailable,  // the issuer's keys could not be fetched
    UnknownKey,       // no published key has the token's key id
    BadSignature,
    WrongIssuer,
    WrongAudience,
    Expired,
    NotYetValid,
    NoNonce,
    NoSubject,
};

// The player-facing reason for a refused token (the client logs it as the reply's "Message").
const char* TokenFaultMessage(TokenFault fault);

struct VerifyResult {
    TokenFault fault = TokenFault::None;
    IdClaims claims;
    bool ok() const { return fault == TokenFault::None; }
};

class IdTokenVerifier {
public:
    // Returns the body of a GET, or none on any failure.
    using Fetch = std::function<std::optional<std::string>(const std::string& url)>;

    IdTokenVerifier(OidcProvider provider, const Clock& clock, Fetch fetch = {});
    ~IdTokenVerifier();

    const OidcProvider& provider() const { return provider_; }
    VerifyResult Verify(const std::string& token);

    // Tokens are accepted this long after "exp" and before "iat"/"nbf" (clock differences).
    static constexpr int64_t kLeewayMs = 60'000;
    // A token with an unknown key id fetches the keys again, but not more often than this, so that tokens
    // with made-up key ids cannot make the server hammer the issuer.
    static constexpr int64_t kMinRefreshMs = 10'000;

private:
    struct Key;
    // Fetches discovery and keys; false when either fails. Called with refreshMutex_ held.
    bool Refresh();
    std::shared_ptr<const Key> FindKey(const std::string& kid);

    OidcProvider provider_;
    const Clock& clock_;
    Fetch fetch_;
    std::mutex mutex_;  // keys_, lastRefreshMs_, fetchedOnce_, attempted_
    std::map<std::string, std::shared_ptr<const Key>> keys_;
    int64_t lastRefreshMs_ = 0;
    bool fetchedOnce_ = false;  // keys were fetched at least once
    bool attempted_ = false;
    std::mutex refreshMutex_;  // one fetch at a time
};

// GET over http(s) with short time limits and a size cap. Plain http only to loopback hosts, so a
// misconfigured issuer cannot send keys in the clear over the network.
std::optional<std::string> FetchIssuerDocument(const std::string& url);

}  // namespace rv::server
