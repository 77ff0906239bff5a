// A small OpenID Connect identity provider on loopback, for tests and for trying the social and Apple
// sign-in on one machine: a discovery document, its signing keys (RS256), a sign-in page, the
// authorization-code flow with PKCE (S256 only), user info and a picture per user. Not for production:
// anybody who reaches the page can sign in as any user id. Thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rv::oidc {

struct IssuerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0 = any free port
    // Client ids that may use the flow; empty = any.
    std::vector<std::string> clients{};
    // Milliseconds since the epoch; tests that run the server on a manual clock pass theirs.
    std::function<int64_t()> nowMs{};
    int64_t idTokenLifetimeMs = 10 * 60 * 1000;
    // Filled into the sign-in page's fields.
    std::string defaultSubject = "100001";
    std::string defaultName = "Alex Example";
    std::string defaultEmail = "alex@example.com";
};

// What a test asks a token to say; unset fields take the values of a valid token.
struct TokenClaims {
    std::string subject = "100001";
    std::string audience;  // default: the first registered client
    std::string issuer;    // default: this issuer
    std::string nonce = "nonce-1";
    std::string email;
    std::string name;
    std::optional<int64_t> expiresAtMs;  // default: now + lifetime
    std::optional<int64_t> issuedAtMs;   // default: now
    // Signed with a key this issuer never published (a forged token).
    bool strayKey = false;
};

class LocalIssuer {
public:
    explicit LocalIssuer(IssuerOptions options = {});
    ~LocalIssuer();
    LocalIssuer(const LocalIssuer&) = delete;
    LocalIssuer& operator=(const LocalIssuer&) = delete;

    // "http://127.0.0.1:PORT", the "iss" of its tokens.
    const std::string& issuer() const;
    uint16_t port() const;

    std::string MintIdToken(const TokenClaims& shape) const;
    // Starts signing with a new key (a new key id), published beside the old one.
    void RotateKey();
    // Every sign-in that reached the token endpoint, in order (subject, nonce).
    std::vector<std::pair<std::string, std::string>> Issued() const;
    // How often the keys were fetched.
    int KeyFetches() const;

    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rv::oidc
