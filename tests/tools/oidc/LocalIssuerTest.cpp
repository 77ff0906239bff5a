// The local identity provider keeps the rules a real one enforces, so that the game's flow is tested
// against them: PKCE with S256, a code that works once and only for its redirect address, loopback
// redirects only, and user info only with its access token.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "tools/oidc/LocalIssuer.h"

namespace {

using json = nlohmann::json;

// The status stays 0 when no answer arrives, so a failed transfer fails the status checks without
// a separate error path.
struct Reply {
    long status = 0;
    std::string body, location;
};

// Sends a GET, or a POST of a URL-encoded form when `post` is given. libcurl does not follow
// redirects unless told to, so a 302 comes back as it is and its target can be checked. Nothing
// has to listen at the callback address.
Reply Call(const std::string& url, const std::string* post = nullptr, const std::string& bearer = "") {
    Reply r;
    CURL* c = curl_easy_init();
    curl_slist* headers = nullptr;
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps the pointer and does not copy the form, so the caller's string must live until
    // the transfer is done.
    if (post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, post->c_str());
    // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes
    // variable arguments and would otherwise be handed the lambda object itself.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* p, size_t size, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, size * n);
            return size * n;
        });
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* location = nullptr;
    // The text belongs to the curl handle, so it is copied before the cleanup. It is null when the
    // answer is no redirect.
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (location) r.location = location;
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return r;
}

// The PKCE challenge: SHA-256 of the verifier in base64url without padding. It is written out
// here, apart from the issuer's own encoder, so that the two check each other.
std::string S256(const std::string& verifier) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(verifier.data(), verifier.size(), md, &len, EVP_sha256(), nullptr);
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (unsigned int i = 0; i < len; i += 3) {
        // Packs three bytes into 24 bits, with zeros for bytes past the end, and takes four groups
        // of 6 bits. The 32 hash bytes give (32 * 4 + 2) / 3 = 43 characters, so the last round,
        // at byte 30, writes only three.
        uint32_t v = md[i] << 16 | (i + 1 < len ? md[i + 1] << 8 : 0) | (i + 2 < len ? md[i + 2] : 0);
        for (unsigned int k = 0; k < 4 && i * 4 / 3 + k < (len * 4 + 2) / 3; ++k)
            out += abc[(v >> (18 - 6 * k)) & 63];
    }
    return out;
}

// Each test gets an issuer of its own that listens once it is constructed, so codes, tokens and
// the Issued() list start empty.
struct LocalIssuerTest : ::testing::Test {
    rv::oidc::LocalIssuer issuer{rv::oidc::IssuerOptions{.clients = {"game"}}};
    std::string redirect = "http://127.0.0.1:5999/callback";
    // These 51 characters lie within the 43 to 128 that PKCE allows.
    std::string verifier = "a-verifier-of-enough-length-for-the-test-0123456789";

    // Signs in on the page as `sub`; the code from the redirect.
    std::string Code(const std::string& sub = "u-1") {
        // Posts the form directly without loading the page first, which works because the form
        // itself carries the whole request.
        std::string form = "client_id=game&redirect_uri=" + redirect +
                           "&state=s&nonce=n&code_challenge=" + S256(verifier) + "&sub=" + sub +
                           "&name=Al&email=al%40example.com&action=signin";
        Reply r = Call(issuer.issuer() + "/authorize", &form);
        EXPECT_EQ(r.status, 302) << r.body;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.location, m, std::regex("code=([^&]+)&state=s$"))) << r.location;
        return m.size() > 1 ? m[1].str() : "";
    }
    // The verifier and the redirect address are parameters so that a test can send either one
    // wrong.
    Reply Exchange(const std::string& code, const std::string& v, const std::string& uri) {
        std::string form = "grant_type=authorization_code&code=" + code + "&redirect_uri=" + uri +
                           "&client_id=game&code_verifier=" + v;
        return Call(issuer.issuer() + "/token", &form);
    }
};

TEST_F(LocalIssuerTest, TheCodeFlowWithPkceGivesTokensAndUserInfo) {
    Reply page =
        Call(issuer.issuer() + "/authorize?response_type=code&client_id=game&redirect_uri=" + redirect +
             "&state=s&nonce=n&code_challenge=" + S256(verifier) + "&code_challenge_method=S256");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("name=\"sub\""), std::string::npos);
    Reply t = Exchange(Code(), verifier, redirect);
    ASSERT_EQ(t.status, 200) << t.body;
    json tokens = json::parse(t.body);
    std::string idToken = tokens["id_token"];
    EXPECT_EQ(std::count(idToken.begin(), idToken.end(), '.'), 2) << "a compact JWS";
    Reply info = Call(issuer.issuer() + "/userinfo", nullptr, tokens["access_token"]);
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(json::parse(info.body)["sub"], "u-1");
    EXPECT_EQ(json::parse(info.body)["email"], "al@example.com");
    EXPECT_EQ(Call(issuer.issuer() + "/userinfo", nullptr, "made-up").status, 401);
    // One successful exchange makes one entry, with the subject first and the nonce second. The
    // refused user info call adds none.
    ASSERT_EQ(issuer.Issued().size(), 1u);
    EXPECT_EQ(issuer.Issued()[0], std::make_pair(std::string("u-1"), std::string("n")));
}

// Any exchange that names a known code uses it up, even a refused one. That is why each wrong
// attempt is followed by a fresh Code(); without it the next refusal would prove nothing about the
// redirect address.
TEST_F(LocalIssuerTest, CodesNeedTheirVerifierAndRedirectAndWorkOnce) {
    std::string code = Code();
    EXPECT_EQ(Exchange(code, "another-verifier", redirect).status, 400);
    EXPECT_EQ(Exchange(code, verifier, redirect).status, 400) << "a failed exchange used the code";
    code = Code();
    EXPECT_EQ(Exchange(code, verifier, "http://127.0.0.1:6000/callback").status, 400);
    code = Code();
    EXPECT_EQ(Exchange(code, verifier, redirect).status, 200);
    EXPECT_EQ(Exchange(code, verifier, redirect).status, 400);
}

TEST_F(LocalIssuerTest, OnlyKnownClientsAndLoopbackRedirectsAreServed) {
    // Holds the valid part of the request, so that each check below adds one wrong value and is
    // refused for that alone.
    std::string q = "/authorize?response_type=code&state=s&code_challenge=x&code_challenge_method=S256";
    EXPECT_EQ(Call(issuer.issuer() + q + "&client_id=other&redirect_uri=" + redirect).status, 400);
    EXPECT_EQ(Call(issuer.issuer() + q + "&client_id=game&redirect_uri=https://evil.example/cb").status, 400);
    EXPECT_EQ(Call(issuer.issuer() + "/authorize?response_type=code&client_id=game&redirect_uri=" + redirect +
                   "&code_challenge=x&code_challenge_method=plain")
                  .status,
              400);
    // Cancelling needs no user id and no challenge. The answer goes to the redirect address with
    // the state, so the waiting game learns of it.
    std::string cancel = "client_id=game&redirect_uri=" + redirect + "&state=s&action=cancel";
    Reply r = Call(issuer.issuer() + "/authorize", &cancel);
    EXPECT_EQ(r.location, redirect + "?error=access_denied&state=s");
}

}  // namespace
