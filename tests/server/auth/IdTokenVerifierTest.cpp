// The key handling of the ID token check with the issuer's documents served by a counting stand-in: keys
// are fetched once and reused, and an issuer that cannot be reached is not asked again for every token.
#include <gtest/gtest.h>

#include "server/auth/IdTokenVerifier.h"
#include "tools/oidc/LocalIssuer.h"

namespace rv::server {
namespace {

TEST(IdTokenVerifierTest, AnUnreachableIssuerIsAskedAgainOnlyAfterTheRefreshInterval) {
    ManualClock clock;
    oidc::LocalIssuer issuer(
        oidc::IssuerOptions{.clients = {"game"}, .nowMs = [&] { return clock.NowMs(); }});
    int fetches = 0;
    bool up = false;
    IdTokenVerifier v({issuer.issuer(), "game"}, clock,
                      [&](const std::string& url) -> std::optional<std::string> {
                          ++fetches;
                          return up ? FetchIssuerDocument(url) : std::nullopt;
                      });
    oidc::TokenClaims t;
    t.audience = "game";
    std::string token = issuer.MintIdToken(t);

    EXPECT_EQ(v.Verify(token).fault, TokenFault::KeysUnavailable);
    EXPECT_EQ(fetches, 1);
    up = true;
    EXPECT_EQ(v.Verify(token).fault, TokenFault::KeysUnavailable) << "within the interval";
    EXPECT_EQ(fetches, 1);

    clock.Advance(IdTokenVerifier::kMinRefreshMs);
    VerifyResult ok = v.Verify(token);
    ASSERT_TRUE(ok.ok()) << TokenFaultMessage(ok.fault);
    EXPECT_EQ(ok.claims.subject, t.subject);
    EXPECT_EQ(fetches, 3) << "discovery and keys";
    EXPECT_TRUE(v.Verify(token).ok());
    EXPECT_EQ(fetches, 3) << "cached";
}

TEST(IdTokenVerifierTest, PlainHttpIsFetchedOnlyFromLoopback) {
    EXPECT_FALSE(FetchIssuerDocument("http://example.com/.well-known/openid-configuration"));
    EXPECT_FALSE(FetchIssuerDocument("file:///etc/passwd"));
}

}  // namespace
}  // namespace rv::server
