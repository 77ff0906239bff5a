/*
 * Runs a small OpenID Connect provider inside the process, for the authorization code flow with
 * PKCE. A sign-in passes through three steps: the page carries the request in hidden fields, its
 * submission stores a grant under a random code, and the token endpoint trades that code for an
 * access token and a signed ID token. The access token then opens the user info. Handlers run on
 * the HTTP server's threads while the owner calls the public methods, so the changing state sits
 * behind one mutex. Tests can also mint tokens of a chosen shape, rotate the signing key and read
 * what was issued.
 */
#include "tools/oidc/LocalIssuer.h"

#include <cjose/cjose.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/http/Forms.h"
#include "server/http/HttpServer.h"
#include "server/http/Reply.h"
#include "server/util/Text.h"

namespace rv::oidc {
namespace {

using json = nlohmann::json;
using server::ApiError;
using server::Envelope;
using server::Request;
using server::Response;

// Long enough for a redirect and the exchange that follows it: one minute.
constexpr int64_t kCodeLifetimeMs = 60'000;
constexpr int64_t kAccessLifetimeMs = 3600'000;

// Gives base64url without padding, the form PKCE challenges use. The buffer comes from cjose's
// allocator and must go back through cjose's own release function.
std::string Base64Url(const std::string& bytes) {
    char* out = nullptr;
    size_t len = 0;
    cjose_err err{};
    if (!cjose_base64url_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out, &len,
                                &err))
        throw std::runtime_error("base64url failed");
    std::string s(out, len);
    cjose_get_dealloc()(out);
    return s;
}

// Returns the 32 raw bytes, not hex. The PKCE check encodes them and the picture takes its colour
// from them.
std::string Sha256(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), len);
}

// 24 random bytes are a multiple of 3, so they become exactly 32 characters. Failing randomness
// throws, so no guessable code or token is ever handed out.
std::string RandomToken() {
    unsigned char buf[24];
    if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("no randomness");
    return Base64Url(std::string(reinterpret_cast<char*>(buf), sizeof buf));
}

// Owns the cjose key and releases it once. It is passed around by shared_ptr, because a copy of
// the struct would release the same key twice.
struct JwkHandle {
    cjose_jwk_t* jwk = nullptr;
    std::string kid;
    ~JwkHandle() {
        if (jwk) cjose_jwk_release(jwk);
    }
};

std::shared_ptr<JwkHandle> NewKey(const std::string& kid) {
    // The usual RSA public exponent 65537, as big-endian bytes.
    static const uint8_t e[] = {0x01, 0x00, 0x01};
    cjose_err err{};
    auto key = std::make_shared<JwkHandle>();
    key->jwk = cjose_jwk_create_RSA_random(2048, e, sizeof e, &err);
    // When setting the key id fails, the handle already owns the key and releases it as the
    // exception leaves.
    if (!key->jwk || !cjose_jwk_set_kid(key->jwk, kid.c_str(), kid.size(), &err))
        throw std::runtime_error(std::string("cannot make a signing key: ") +
                                 (err.message ? err.message : ""));
    key->kid = kid;
    return key;
}

// Makes a compact JWS signed with RS256. The key id in the header tells a verifier which entry of
// the key set to use.
std::string Sign(const JwkHandle& key, const json& claims) {
    cjose_err err{};
    cjose_header_t* header = cjose_header_new(&err);
    cjose_header_set(header, CJOSE_HDR_ALG, CJOSE_HDR_ALG_RS256, &err);
    cjose_header_set(header, CJOSE_HDR_KID, key.kid.c_str(), &err);
    cjose_header_set(header, "typ", "JWT", &err);
    std::string payload = claims.dump();
    cjose_jws_t* jws = cjose_jws_sign(key.jwk, header, reinterpret_cast<const uint8_t*>(payload.data()),
                                      payload.size(), &err);
    cjose_header_release(header);
    if (!jws) throw std::runtime_error("signing failed");
    const char* compact = nullptr;
    cjose_jws_export(jws, &compact, &err);
    // The exported text belongs to the JWS object, so it is copied before the release.
    std::string out = compact ? compact : "";
    cjose_jws_release(jws);
    return out;
}

// A square PNG of one colour: each user's picture, told apart by the colour its id gives.
std::string SolidPng(int size, uint8_t r, uint8_t g, uint8_t b) {
    // PNG stores its numbers with the highest byte first, whatever the machine's own order.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    // The length counts the data alone, while the checksum covers the type and the data. `type`
    // must have four characters.
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    };
    // Each row starts with a filter byte, 0 for none, followed by three bytes per pixel. At size
    // 240 that makes 240 * (1 + 720) = 173040 bytes before compression.
    std::string raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            // A white frame 8 pixels wide on all four sides.
            bool border = x < 8 || y < 8 || x >= size - 8 || y >= size - 8;
            raw.push_back(static_cast<char>(border ? 255 : r));
            raw.push_back(static_cast<char>(border ? 255 : g));
            raw.push_back(static_cast<char>(border ? 255 : b));
        }
    }
    // compress() needs room for the worst case and then writes the real length into zlen; the
    // string is cut to that, or the chunk would end in stray zeros.
    uLongf zlen = compressBound(raw.size());
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
             raw.size());
    z.resize(zlen);
    std::string ihdr;
    be32(ihdr, static_cast<uint32_t>(size));
    be32(ihdr, static_cast<uint32_t>(size));
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // They say 8 bits per channel, RGB, and the standard compression and filter with no
    // interlacing.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

bool LoopbackRedirect(const std::string& uri) {
    for (const char* prefix :
         {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://localhost:"})
        if (uri.rfind(prefix, 0) == 0) return true;
    return false;
}

// A missing field and an empty one both give an empty string, so callers cannot tell them apart.
std::string Field(const server::Form& f, const std::string& name) {
    const std::string* v = f.Get(name);
    return v ? *v : std::string();
}

// The title is escaped here but the body goes in as HTML, so callers must escape every value they
// put into it.
Response Html(int status, const std::string& title, const std::string& body) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + server::HtmlEscape(title) +
             "</title><style>body{font-family:sans-serif;max-width:28em;margin:3em auto}label{display:block;"
             "margin:.6em 0}input{width:100%;padding:.3em}button{margin:.8em .4em 0 0;padding:.4em 1.2em}"
             "</style></head><body><h1>" +
             server::HtmlEscape(title) + "</h1>" + body + "</body></html>";
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// Uses the location as it stands; callers encode the query values they add.
Response Redirect(const std::string& location) {
    Response r;
    r.status = 302;
    r.contentType = "text/plain";
    r.body = "Redirecting\n";
    r.headers.emplace_back("Location", location);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

}  // namespace

// The mutex guards keys, codes, accessTokens, issued and keyFetches. The options, issuer, port and
// strayKey are set by the constructor and only read afterwards, so they are read without it. The
// mutex is not recursive: code that holds it must not call a method that takes it.
struct LocalIssuer::Impl {
    IssuerOptions options;
    std::string issuer;
    uint16_t port = 0;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<JwkHandle>> keys;  // the last one signs
    std::shared_ptr<JwkHandle> strayKey;
    // What a code stands for between the sign-in and the exchange. The exchange compares the
    // client, the redirect address and the challenge with what the token request brings.
    struct Grant {
        std::string clientId, redirectUri, challenge, nonce, subject, name, email;
        int64_t expiresMs = 0;
    };
    std::map<std::string, Grant> codes;
    struct Access {
        std::string subject, name, email;
        int64_t expiresMs = 0;
    };
    // Unlike a code, an access token may be used again and again until it expires.
    std::map<std::string, Access> accessTokens;
    // Subject and nonce of each exchange that got past the checks, in order. Tokens from
    // MintIdToken are not entered.
    std::vector<std::pair<std::string, std::string>> issued;
    int keyFetches = 0;

    server::Router router;
    std::unique_ptr<server::Metrics> metrics;
    server::UpgradeRegistry upgrades;
    // Declared last and so destroyed first, while the router, metrics and upgrades it was built
    // with still exist.
    std::unique_ptr<server::HttpServer> http;

    // Milliseconds since the epoch, or the test's own clock when one is set. UserInfo calls this
    // with the mutex held, so that clock must not call back into a method that locks.
    int64_t Now() const {
        if (options.nowMs) return options.nowMs();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // An empty client list admits any id except an empty one.
    bool ClientAllowed(const std::string& id) const {
        if (options.clients.empty()) return !id.empty();
        for (const auto& c : options.clients)
            if (c == id) return true;
        return false;
    }

    std::string DefaultAudience() const {
        return options.clients.empty() ? std::string("ruvak") : options.clients.front();
    }

    // Builds the claims for exchanged and minted tokens alike. Times come in milliseconds and go
    // out in whole seconds, rounded down: 1999 becomes 1. An empty nonce, e-mail or name leaves
    // its claims out instead of sending empty strings.
    json Claims(const std::string& aud, const std::string& subject, const std::string& name,
                const std::string& email, const std::string& nonce, int64_t iatMs, int64_t expMs) const {
        json c = {
            {"iss", issuer}, {"aud", aud}, {"sub", subject}, {"iat", iatMs / 1000}, {"exp", expMs / 1000}};
        if (!nonce.empty()) c["nonce"] = nonce;
        if (!email.empty()) {
            c["email"] = email;
            c["email_verified"] = true;
        }
        if (!name.empty()) {
            c["name"] = name;
            // Splits at the first space: "Al Ben Carr" gives "Al" and "Ben Carr". A name without a
            // space is the given name whole, with no family name.
            c["given_name"] = name.substr(0, name.find(' '));
            if (name.find(' ') != std::string::npos) c["family_name"] = name.substr(name.find(' ') + 1);
        }
        return c;
    }

    // Every address is built on the issuer, which holds the port the server really got, so a
    // client needs only this document to find the rest.
    Response Discovery() const {
        json d = {{"issuer", issuer},
                  {"authorization_endpoint", issuer + "/authorize"},
                  {"token_endpoint", issuer + "/token"},
                  {"userinfo_endpoint", issuer + "/userinfo"},
                  {"jwks_uri", issuer + "/jwks"},
                  {"response_types_supported", {"code"}},
                  {"subject_types_supported", {"public"}},
                  {"id_token_signing_alg_values_supported", {"RS256"}},
                  {"code_challenge_methods_supported", {"S256"}},
                  {"scopes_supported", {"openid", "email", "profile"}},
                  {"token_endpoint_auth_methods_supported", {"none"}}};
        return server::JsonReply(200, d);
    }

    // Publishes all keys, old ones included, so tokens signed before a rotation can still be
    // verified. Each request is counted, which lets a test see whether a client keeps the set or
    // fetches it anew.
    Response Jwks() {
        json keysJson = json::array();
        std::lock_guard lock(mutex);
        ++keyFetches;
        for (const auto& k : keys) {
            cjose_err err{};
            // The false leaves out the private part of the key. The text is allocated by cjose and
            // released below, once the parser has read it.
            char* text = cjose_jwk_to_json(k->jwk, false, &err);
            json j = json::parse(text ? text : "{}");
            cjose_get_dealloc()(text);
            j["use"] = "sig";
            j["alg"] = "RS256";
            keysJson.push_back(j);
        }
        return server::JsonReply(200, {{"keys", keysJson}});
    }

    // Checks the request and shows the sign-in form. Refusals are shown as a page and never sent
    // on to the redirect address, which may be the very thing that was refused.
    Response AuthorizePage(const Request& req) {
        auto q = server::ParseUrlEncoded(req.query);
        if (!q) throw ApiError(400, "Malformed query");
        std::string clientId = Field(*q, "client_id"), redirect = Field(*q, "redirect_uri");
        if (!ClientAllowed(clientId)) return Html(400, "Sign-in refused", "<p>Unknown client.</p>");
        // Native apps receive the answer on a loopback port of their own (any port).
        if (!LoopbackRedirect(redirect))
            return Html(400, "Sign-in refused", "<p>The redirect address must be on loopback.</p>");
        if (Field(*q, "response_type") != "code" || Field(*q, "code_challenge_method") != "S256" ||
            Field(*q, "code_challenge").empty())
            return Html(400, "Sign-in refused", "<p>Only the code flow with PKCE (S256) is offered.</p>");
        std::string hidden;
        // Nothing is stored between showing the page and its submission, so the form has to carry
        // these values. The challenge method is left out because only S256 gets this far.
        for (const char* name : {"client_id", "redirect_uri", "state", "nonce", "code_challenge"})
            hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
                      server::HtmlEscape(Field(*q, name)) + "\">";
        // Only the value is escaped; the label and name are literals from this function.
        auto input = [](const char* label, const char* name, const std::string& value) {
            return "<label>" + std::string(label) + "<input name=\"" + name + "\" id=\"" + name +
                   "\" value=\"" + server::HtmlEscape(value) + "\"></label>";
        };
        std::string form = "<p>Local test sign-in for <b>" + server::HtmlEscape(clientId) +
                           "</b>.</p><form method=\"post\" action=\"/authorize\">" + hidden +
                           input("User id", "sub", options.defaultSubject) +
                           input("Name", "name", options.defaultName) +
                           input("E-mail", "email", options.defaultEmail) +
                           "<button name=\"action\" value=\"signin\" id=\"signin\">Sign in</button>"
                           "<button name=\"action\" value=\"cancel\" id=\"cancel\">Cancel</button></form>";
        return Html(200, "Sign in", form);
    }

    // Answers the submitted form with a redirect that carries a code or an error. It repeats the
    // client and address checks because the hidden fields come back from outside, and a form can
    // be posted without loading the page.
    Response AuthorizeSubmit(const Request& req) {
        std::string error;
        auto f = server::ParseBody(req.Header("content-type"), req.body, error);
        if (!f) throw ApiError(400, error);
        std::string redirect = Field(*f, "redirect_uri"), state = Field(*f, "state");
        if (!ClientAllowed(Field(*f, "client_id")) || !LoopbackRedirect(redirect))
            return Html(400, "Sign-in refused", "<p>Unknown client or redirect address.</p>");
        // A redirect address that already has a query gets its parameters after "&", so it does
        // not end up with two question marks.
        std::string sep = redirect.find('?') == std::string::npos ? "?" : "&";
        // Any action but "signin" counts as cancelling. This comes before the user id is checked,
        // so cancelling works with an empty form.
        if (Field(*f, "action") != "signin")
            return Redirect(redirect + sep + "error=access_denied&state=" + server::UrlEncode(state));
        // Filled by position, so the order must follow the fields of Grant.
        Grant g{
            Field(*f, "client_id"), redirect,          Field(*f, "code_challenge"), Field(*f, "nonce"),
            Field(*f, "sub"),       Field(*f, "name"), Field(*f, "email"),          Now() + kCodeLifetimeMs};
        if (g.subject.empty()) return Html(400, "Sign-in refused", "<p>A user id is needed.</p>");
        std::string code = RandomToken();
        {
            std::lock_guard lock(mutex);
            codes[code] = g;
        }
        return Redirect(redirect + sep + "code=" + server::UrlEncode(code) +
                        "&state=" + server::UrlEncode(state));
    }

    // Trades a code for tokens. The code is taken out first and judged afterwards, so a wrong
    // client, address or verifier costs the caller the code.
    Response Token(const Request& req) {
        std::string error;
        auto f = server::ParseBody(req.Header("content-type"), req.body, error);
        if (!f) throw ApiError(400, error);
        auto refuse = [](const char* code) { return server::JsonReply(400, {{"error", code}}); };
        if (Field(*f, "grant_type") != "authorization_code") return refuse("unsupported_grant_type");
        Grant g;
        {
            // Finding, copying and erasing happen under one lock; otherwise two requests at the
            // same moment could both redeem the code.
            std::lock_guard lock(mutex);
            auto it = codes.find(Field(*f, "code"));
            if (it == codes.end()) return refuse("invalid_grant");
            g = it->second;
            codes.erase(it);  // a code works once
        }
        // The redirect address must be the same string as at sign-in, port and path included.
        if (g.expiresMs < Now() || g.clientId != Field(*f, "client_id") ||
            g.redirectUri != Field(*f, "redirect_uri"))
            return refuse("invalid_grant");
        // The verifier's hash must equal the challenge sent at sign-in. An empty challenge can
        // never match, because the hash always encodes to 43 characters.
        if (Base64Url(Sha256(Field(*f, "code_verifier"))) != g.challenge) return refuse("invalid_grant");
        // One reading of the clock serves both tokens, so their lifetimes start at the same
        // moment.
        int64_t now = Now();
        std::string access = RandomToken();
        std::string idToken;
        {
            // The lock is taken again after the checks. It also covers the signing, because
            // RotateKey may add to the key list while keys.back() is in use.
            std::lock_guard lock(mutex);
            accessTokens[access] = Access{g.subject, g.name, g.email, now + kAccessLifetimeMs};
            issued.emplace_back(g.subject, g.nonce);
            idToken = Sign(*keys.back(), Claims(g.clientId, g.subject, g.name, g.email, g.nonce, now,
                                                now + options.idTokenLifetimeMs));
        }
        return server::JsonReply(200, {{"access_token", access},
                                       {"token_type", "Bearer"},
                                       {"expires_in", kAccessLifetimeMs / 1000},
                                       {"id_token", idToken},
                                       {"scope", "openid email profile"}});
    }

    // Looks up the bearer token and answers with the person behind it. A missing or different
    // header gives an empty token, which is never in the map, so it ends in the same 401 as an
    // unknown or expired one.
    Response UserInfo(const Request& req) {
        const std::string& h = req.Header("authorization");
        std::string token = h.rfind("Bearer ", 0) == 0 ? h.substr(7) : "";
        Access a;
        {
            std::lock_guard lock(mutex);
            auto it = accessTokens.find(token);
            if (it == accessTokens.end() || it->second.expiresMs < Now())
                throw ApiError(401, "invalid_token");
            // Copied so that the reply can be built after the lock is released.
            a = it->second;
        }
        json u = {{"sub", a.subject}, {"picture", issuer + "/" + server::UrlEncode(a.subject) + "/picture"}};
        if (!a.name.empty()) {
            u["name"] = a.name;
            u["given_name"] = a.name.substr(0, a.name.find(' '));
        }
        if (!a.email.empty()) {
            u["email"] = a.email;
            u["email_verified"] = true;
        }
        return server::JsonReply(200, u);
    }

    // The colour comes from the first three hash bytes of the id, so an id keeps its picture
    // across runs. Setting the bit 0x40 holds each channel at 64 or more, which rules out
    // near-black: 0x05 becomes 0x45. The id is not looked up, so any id gets a picture.
    Response Picture(const Request& req) {
        std::string h = Sha256(req.params.at(0));
        Response r;
        r.contentType = "image/png";
        r.body = SolidPng(240, static_cast<uint8_t>(h[0]) | 0x40, static_cast<uint8_t>(h[1]) | 0x40,
                          static_cast<uint8_t>(h[2]) | 0x40);
        return r;
    }
};

// The order matters: keys and routes must be in place before Listen, since requests can arrive
// from then on, and the issuer address can only be built once Listen has returned the port.
LocalIssuer::LocalIssuer(IssuerOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.options = std::move(options);
    m.keys.push_back(NewKey("key-1"));
    m.strayKey = NewKey("key-1");  // same key id, other key: a forgery
    // The handlers keep this plain pointer. It stays valid because Impl lives on the heap and the
    // destructor stops the server before Impl goes.
    Impl* p = impl_.get();
    auto add = [&](const char* method, const char* pattern, Envelope env, server::Handler h) {
        m.router.Add({.method = method, .pattern = pattern, .envelope = env, .handler = std::move(h)});
    };
    add("GET", "/.well-known/openid-configuration", Envelope::Bare, [p](Request&) { return p->Discovery(); });
    add("GET", "/jwks", Envelope::Bare, [p](Request&) { return p->Jwks(); });
    add("GET", "/authorize", Envelope::Plain, [p](Request& r) { return p->AuthorizePage(r); });
    add("POST", "/authorize", Envelope::Plain, [p](Request& r) { return p->AuthorizeSubmit(r); });
    add("POST", "/token", Envelope::Bare, [p](Request& r) { return p->Token(r); });
    add("GET", "/userinfo", Envelope::Bare, [p](Request& r) { return p->UserInfo(r); });
    add("GET", "/{sub}/picture", Envelope::Plain, [p](Request& r) { return p->Picture(r); });
    // The metrics take one name per route, such as "GET /jwks", so all routes have to be added
    // before this.
    std::vector<std::string> names;
    for (const auto& r : m.router.routes())
        names.push_back(r.method + " " + r.pattern);
    m.metrics = std::make_unique<server::Metrics>(names);
    server::HttpOptions o;
    o.threads = 1;
    o.blockingThreads = 1;
    m.http = std::make_unique<server::HttpServer>(o, m.router, *m.metrics, m.upgrades);
    m.port = m.http->Listen(m.options.host, m.options.port);
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    std::string host =
        m.options.host.find(':') != std::string::npos ? "[" + m.options.host + "]" : m.options.host;
    m.issuer = "http://" + host + ":" + std::to_string(m.port);
}

// Stops the server while the state its handlers use still exists.
LocalIssuer::~LocalIssuer() {
    Stop();
}

void LocalIssuer::Stop() {
    if (impl_->http) impl_->http->Stop();
}

const std::string& LocalIssuer::issuer() const {
    return impl_->issuer;
}

uint16_t LocalIssuer::port() const {
    return impl_->port;
}

// Signs a token without any sign-in, for tests that need a wrong, expired or foreign one. An empty
// audience and missing times take the defaults a normal token has.
std::string LocalIssuer::MintIdToken(const TokenClaims& shape) const {
    int64_t now = impl_->Now();
    json claims =
        impl_->Claims(shape.audience.empty() ? impl_->DefaultAudience() : shape.audience, shape.subject,
                      shape.name, shape.email, shape.nonce, shape.issuedAtMs.value_or(now),
                      shape.expiresAtMs.value_or(now + impl_->options.idTokenLifetimeMs));
    // Replaces the issuer after the claims are built, so a test can name one that does not match.
    if (!shape.issuer.empty()) claims["iss"] = shape.issuer;
    std::lock_guard lock(impl_->mutex);
    // The stray key shares the id "key-1" with the first published key, so a verifier finds a key
    // for it and only the signature check can fail.
    return Sign(shape.strayKey ? *impl_->strayKey : *impl_->keys.back(), claims);
}

// Adds a key that signs from now on; "key-1" is followed by "key-2". The older keys stay in the
// list and so in the published set. If making the key throws, the list is unchanged.
void LocalIssuer::RotateKey() {
    std::lock_guard lock(impl_->mutex);
    impl_->keys.push_back(NewKey("key-" + std::to_string(impl_->keys.size() + 1)));
}

// Returns a copy, so the caller can go through it while further exchanges add to the list.
std::vector<std::pair<std::string, std::string>> LocalIssuer::Issued() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->issued;
}

int LocalIssuer::KeyFetches() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->keyFetches;
}

}  // namespace rv::oidc
