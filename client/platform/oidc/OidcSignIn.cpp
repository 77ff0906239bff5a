/*
 * Runs an OpenID Connect code flow with PKCE on its own thread and hands the tokens and user
 * claims to a callback. Run() reads the provider's discovery document, opens a loopback port,
 * sends the browser to the provider, waits for the redirect, swaps the code for tokens and fills
 * gaps from the user info. Random values made before the browser opens tie later answers to this
 * run. The destructor stops the flow through an atomic cancel flag, while work posted to the main
 * thread checks a separate alive flag there.
 */
#include "platform/oidc/OidcSignIn.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/Application.h"
#include "platform/Browser.h"
#include "platform/http/Http.h"

namespace rv {
namespace {

using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

// Limits a reply body to 262,144 bytes; Collect aborts the transfer when the next piece would go
// past it.
constexpr size_t kMaxBody = 256 * 1024;

std::string Base64Url(const unsigned char* bytes, size_t n) {
    // The encoded length counts the closing zero byte that sodium writes, so the string is cut
    // there afterwards. For 32 bytes the buffer has 44 characters and 43 remain.
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

// Gives 43 URL-safe characters from 32 random bytes, which is the shortest verifier PKCE accepts.
// sodium_init() has to succeed first; Run() sees to that.
std::string RandomText() {
    unsigned char buf[32];
    randombytes_buf(buf, sizeof buf);
    return Base64Url(buf, sizeof buf);
}

// The PKCE challenge of a verifier: base64url(SHA-256(verifier)).
std::string S256(const std::string& verifier) {
    unsigned char md[crypto_hash_sha256_BYTES];
    // The hash covers the verifier's text, not the random bytes behind it, because the provider
    // hashes the text it receives in the code exchange.
    crypto_hash_sha256(md, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(md, sizeof md);
}

// Compares prefixes with case, so a scheme in capitals is refused. CallJson asks it for its own
// requests, and Run() asks it for the address that goes to the browser.
bool AllowedAddress(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    for (const char* p : {"http://127.", "http://localhost:", "http://localhost/", "http://[::1]"})
        if (url.rfind(p, 0) == 0) return true;
    return false;
}

// curl may call this several times for one reply. Returning a count other than the one offered
// makes curl stop with a write error, which CallJson then reports.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->size() + size * n > kMaxBody) return 0;
    out->append(data, size * n);
    return size * n;
}

// One blocking request with short time limits; the JSON object of a 200 reply, or none (and `error`).
std::optional<json> CallJson(const std::string& url, const std::string* postBody, const std::string& bearer,
                             std::string& error) {
    // Tested on each call, because the token and user info addresses come from the discovery
    // document and not from the configuration.
    if (!AllowedAddress(url)) {
        error = "the provider's address must be https (http only on loopback)";
        return std::nullopt;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no HTTP client";
        return std::nullopt;
    }
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    // curl copies the header text, so the temporary string may go at once. The list itself must
    // live until the request has been performed.
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time limits, since this runs on a thread beside the
    // main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Covers the whole request, connecting included. The destructor joins the flow's thread, so it
    // can have to wait this long for a running request.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 15000L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (postBody) {
        // Setting a body turns the request into a form POST; without one it stays a GET. curl
        // keeps only the pointer, so the caller's string must outlive the request.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
    }
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return std::nullopt;
    }
    // Parses without exceptions: malformed text gives a discarded value, which is not an object,
    // and so fails below just as an array or a status other than 200 does.
    json j = json::parse(body, nullptr, false);
    if (status != 200 || !j.is_object()) {
        // The provider's OAuth error code says what it refused; it carries no secret.
        error = "HTTP " + std::to_string(status) +
                (j.is_object() && j.contains("error") && j["error"].is_string()
                     ? " " + j["error"].get<std::string>()
                     : "");
        return std::nullopt;
    }
    return j;
}

// A missing key and a value that is not a string both give an empty string, so callers test for
// empty alone.
std::string Text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%') {
            // Both hex digits must be present: "%4" has size 2, so 0 + 2 >= 2 rejects it. Checking
            // the digits here also keeps std::stoi from throwing.
            if (i + 2 >= s.size() || !isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                !isxdigit(static_cast<unsigned char>(s[i + 2])))
                return std::nullopt;
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits, and the loop's own step passes the percent sign. "%41" thus
            // becomes one character, "A".
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Splits first and decodes afterwards, so an encoded "&" or "=" inside a value does not split it.
// For "a=1&a=2&b" the result is a = "1" and b = "".
std::map<std::string, std::string> ParseQuery(const std::string& q) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // Equality is allowed for a query ending in "&": the last part is then empty, gets dropped for
    // its empty name, and the loop ends.
    while (pos <= q.size()) {
        size_t amp = q.find('&', pos);
        std::string part = q.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = part.find('=');
        auto name = UrlDecode(part.substr(0, eq));
        auto value = UrlDecode(eq == std::string::npos ? "" : part.substr(eq + 1));
        // The first value of a repeated name wins. A pair that cannot be decoded is left out
        // without spoiling the others.
        if (name && value && !name->empty() && !out.count(*name)) out[*name] = *value;
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

// A listening socket on 127.0.0.1 with a port the system picks (RFC 8252 7.3).
class LoopbackListener {
public:
    // The port in the address stays 0, which asks the system for a free one; getsockname then
    // writes the chosen port back into the same structure. On failure fd_ is -1, which is what
    // ok() tests.
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }

    // Waits for the browser's request for `path`, answers it with `page(query)`, and returns its query.
    // Other requests (a favicon) get 404. None when cancelled or past the deadline.
    std::optional<std::map<std::string, std::string>> WaitForRedirect(
        const std::string& path, const std::atomic<bool>& cancelled, Steady::time_point deadline,
        const std::function<std::string(const std::map<std::string, std::string>&)>& page) {
        while (!cancelled && Steady::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // The short wait lets the loop notice cancellation or the deadline about every 100 ms
            // while no one connects.
            if (poll(&p, 1, 100) <= 0) continue;
            int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request = ReadHead(c);
            // "GET /callback?code=...&state=... HTTP/1.1"
            std::string target;
            // Cuts out the text between the first two spaces. In "GET /callback?code=1 HTTP/1.1"
            // the second space is at 20, so 16 characters are taken. Another method leaves the
            // target empty, which leads to the 404.
            if (request.rfind("GET ", 0) == 0) target = request.substr(4, request.find(' ', 4) - 4);
            std::string reqPath = target.substr(0, target.find('?'));
            if (reqPath != path) {
                Send(c, "404 Not Found", "text/plain", "Not found\n");
                close(c);
                continue;
            }
            // The first request for the path ends the wait whatever its query holds; judging
            // state, code and error is left to the caller.
            auto query =
                ParseQuery(target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1));
            Send(c, "200 OK", "text/html; charset=utf-8", page(query));
            close(c);
            return query;
        }
        return std::nullopt;
    }

private:
    static std::string ReadHead(int c) {
        std::string data;
        char buf[2048];
        auto until = Steady::now() + std::chrono::seconds(3);
        // Reading stops at the blank line that ends the headers, at the size limit, after three
        // seconds or when the peer closes. What has arrived by then is returned, even if
        // incomplete.
        while (data.find("\r\n\r\n") == std::string::npos && data.size() < 16 * 1024 &&
               Steady::now() < until) {
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        return data;
    }
    static void Send(int c, const std::string& status, const std::string& type, const std::string& body) {
        std::string out = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
        size_t sent = 0;
        while (sent < out.size()) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return instead of a signal that would end the process.
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    int fd_ = -1;
    int port_ = 0;
};

// Both texts go into the HTML unescaped, so pass fixed wording and not values from the query.
std::string Page(const std::string& title, const std::string& text) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body style=\"font-family:sans-serif;text-align:center;margin-top:4em\"><h1>" +
           title + "</h1><p>" + text + "</p></body></html>";
}

}  // namespace

std::string JwtPayloadJson(const std::string& jwt) {
    size_t a = jwt.find('.');
    // Needs two dots. In "aaa.bbb.ccc" they are at 3 and 7, which selects the three characters
    // from 4.
    size_t b = a == std::string::npos ? a : jwt.find('.', a + 1);
    if (b == std::string::npos) return "{}";
    std::string part = jwt.substr(a + 1, b - a - 1);
    // Base64 text decodes to fewer bytes than it has characters, so this size is enough; it is cut
    // to the real length below.
    std::string out(part.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), part.data(), part.size(),
                          nullptr, &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return "{}";
    out.resize(len);
    return out;
}

OidcSignIn::OidcSignIn(OidcClientConfig config, OpenBrowser openBrowser, Done done)
    : OidcSignIn(std::move(config), std::move(openBrowser), std::move(done), nullptr) {}

OidcSignIn::OidcSignIn(OidcClientConfig config, OpenBrowser openBrowser, Done done,
                       std::shared_ptr<std::weak_ptr<bool>> watcher)
    : config_(std::move(config)), openBrowser_(std::move(openBrowser)), done_(std::move(done)) {
    // Filled before the thread starts, because the callbacks made in StartForMainThread look
    // through this pointer to see whether the flow still lives.
    if (watcher) *watcher = alive_;
    // Trailing slashes would double up with the discovery path. An issuer made of slashes alone
    // becomes empty and counts as not configured.
    while (!config_.issuer.empty() && config_.issuer.back() == '/')
        config_.issuer.pop_back();
    // Started last, when the members that Run() reads are set.
    thread_ = std::thread([this] { Run(); });
}

OidcSignIn::~OidcSignIn() {
    // The order matters: the flag makes Run() give up, the join ends its use of this object, and
    // only then is alive_ cleared for tasks still queued. A cancelled flow may never post its
    // result, so the network work is ended here too.
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
    *alive_ = false;
    if (app_ && Application::instance == app_) app_->net().End(work_);
}

std::unique_ptr<OidcSignIn> OidcSignIn::StartForMainThread(const OidcClientConfig& config, Done done) {
    Application* app = Application::instance;
    if (!app) return nullptr;
    uint64_t work = app->net().Begin(0.1);
    // Read on the main thread only: the flow is not started before it is set.
    auto alive = std::make_shared<std::weak_ptr<bool>>();
    auto opener = [app, alive](const std::string& url) {
        app->mainQueue().Post([url, alive] {
            if (!alive->expired() && *alive->lock()) Browser::Open(url);
        });
    };
    auto finish = [app, alive, work, done = std::move(done)](OidcResult r) {
        app->mainQueue().Post([app, alive, work, done, r = std::move(r)]() mutable {
            app->net().End(work);
            if (!alive->expired() && *alive->lock()) done(std::move(r));
        });
    };
    // The callbacks exist before the flow does, so the private constructor links them to its
    // alive_ flag through the shared holder.
    auto flow = std::unique_ptr<OidcSignIn>(new OidcSignIn(config, opener, finish, alive));
    // The thread is already running here, which is fine as Run() does not touch these two fields;
    // the destructor reads them.
    flow->app_ = app;
    flow->work_ = work;
    return flow;
}

void OidcSignIn::Run() {
    OidcResult r;
    // Sends the result with whatever was gathered so far, so a failed one can still hold a code or
    // tokens. Nothing is sent after cancellation.
    auto finish = [&](OidcResult::Outcome outcome, std::string error) {
        r.outcome = outcome;
        r.error = std::move(error);
        if (!cancelled_ && done_) done_(std::move(r));
    };
    if (sodium_init() < 0) return finish(OidcResult::Outcome::Failed, "no randomness");
    if (!config_.configured())
        return finish(OidcResult::Outcome::Failed, "no identity provider is configured");
    std::string error;
    auto discovery = CallJson(config_.issuer + "/.well-known/openid-configuration", nullptr, "", error);
    if (!discovery) return finish(OidcResult::Outcome::Failed, "discovery failed: " + error);
    std::string authorize = Text(*discovery, "authorization_endpoint");
    std::string tokenEndpoint = Text(*discovery, "token_endpoint");
    std::string userinfo = Text(*discovery, "userinfo_endpoint");
    // The browser opens this address without passing through CallJson, so it is checked here. The
    // user info endpoint may be missing.
    if (authorize.empty() || tokenEndpoint.empty() || !AllowedAddress(authorize))
        return finish(OidcResult::Outcome::Failed, "the discovery document lacks the endpoints");

    // Must listen before the browser opens, and before the address is built, as the redirect
    // contains the port.
    LoopbackListener listener;
    if (!listener.ok()) return finish(OidcResult::Outcome::Failed, "no loopback port for the answer");
    std::string redirect = "http://127.0.0.1:" + std::to_string(listener.port()) + "/callback";
    // The state ties the redirect to this run, the nonce ties the ID token to it, and the verifier
    // shows in the exchange that the code's redeemer began the flow.
    std::string verifier = RandomText(), state = RandomText(), nonce = RandomText();
    // The endpoint may already have a query, in which case the parameters follow "&". State, nonce
    // and challenge need no encoding because their alphabet is URL-safe.
    std::string url = authorize + (authorize.find('?') == std::string::npos ? "?" : "&") +
                      "response_type=code&client_id=" + UrlEncode(config_.clientId) +
                      "&redirect_uri=" + UrlEncode(redirect) + "&scope=" + UrlEncode(config_.scope) +
                      "&state=" + state + "&nonce=" + nonce + "&code_challenge=" + S256(verifier) +
                      "&code_challenge_method=S256";
    if (openBrowser_) openBrowser_(url);

    auto query = listener.WaitForRedirect(
        "/callback", cancelled_, Steady::now() + std::chrono::seconds(WaitForBrowserSeconds),
        [&](const std::map<std::string, std::string>& q) {
            // Chooses only the page shown in the browser. The same tests are made again below to
            // decide the outcome, so keep the two in step.
            auto it = q.find("state");
            if (it == q.end() || it->second != state || (!q.count("code") && !q.count("error")))
                return Page("Sign-in failed", "This answer does not belong to the game's sign-in.");
            if (q.count("error"))
                return Page("Sign-in cancelled", "You can close this window and return to Ruvak.");
            return Page("Signed in", "You can close this window and return to Ruvak.");
        });
    if (cancelled_) return;
    // A deadline that passes counts as cancelled, not failed.
    if (!query) return finish(OidcResult::Outcome::Cancelled, "no answer from the browser");
    auto st = query->find("state");
    // An answer with another state is not ours (another page, or a forged redirect).
    if (st == query->end() || st->second != state)
        return finish(OidcResult::Outcome::Failed, "state mismatch");
    if (auto e = query->find("error"); e != query->end())
        return finish(
            e->second == "access_denied" ? OidcResult::Outcome::Cancelled : OidcResult::Outcome::Failed,
            "provider answered " + e->second);
    auto code = query->find("code");
    if (code == query->end() || code->second.empty()) return finish(OidcResult::Outcome::Failed, "no code");
    r.authorizationCode = code->second;

    // The redirect must be the same string as in the browser's address, since the provider
    // compares them.
    std::string form = "grant_type=authorization_code&code=" + UrlEncode(code->second) +
                       "&redirect_uri=" + UrlEncode(redirect) + "&client_id=" + UrlEncode(config_.clientId) +
                       "&code_verifier=" + UrlEncode(verifier);
    auto tokens = CallJson(tokenEndpoint, &form, "", error);
    if (!tokens) return finish(OidcResult::Outcome::Failed, "code exchange failed: " + error);
    r.idToken = Text(*tokens, "id_token");
    r.accessToken = Text(*tokens, "access_token");
    json claims = json::parse(JwtPayloadJson(r.idToken), nullptr, false);
    // The empty check is needed as well: without a token JwtPayloadJson returns "{}", which is an
    // object.
    if (r.idToken.empty() || !claims.is_object()) return finish(OidcResult::Outcome::Failed, "no ID token");
    if (Text(claims, "nonce") != nonce)
        return finish(OidcResult::Outcome::Failed, "the ID token answers another sign-in");
    r.subject = Text(claims, "sub");
    r.email = Text(claims, "email");
    r.name = Text(claims, "name");
    r.givenName = Text(claims, "given_name");
    r.familyName = Text(claims, "family_name");
    // Optional step: if it fails, its error is dropped and sign-in goes on with the claims at
    // hand.
    if (!userinfo.empty() && !r.accessToken.empty()) {
        std::string infoError;
        if (auto info = CallJson(userinfo, nullptr, r.accessToken, infoError);
            info && Text(*info, "sub") == r.subject) {
            for (auto [field, key] : {std::pair{&r.email, "email"},
                                      {&r.name, "name"},
                                      {&r.givenName, "given_name"},
                                      {&r.familyName, "family_name"},
                                      {&r.picture, "picture"}})
                if (field->empty()) *field = Text(*info, key);
        }
    }
    if (r.subject.empty()) return finish(OidcResult::Outcome::Failed, "the ID token names no user");
    finish(OidcResult::Outcome::Granted, "");
}

}  // namespace rv
