/*
 * Runs HTTP transfers on a libcurl multi handle and lets coroutines await them. An HttpOperation
 * and the client share an HttpTransferState: Start hands it to HttpClient::Add, which sets up an
 * easy handle and begins sending, and Poll, registered as an application poller, collects finished
 * transfers, fills in the response and sets done. The awaiting task is parked on that flag. Ending
 * a running transfer early, by Cancel or by destroying the operation or the client, sets the same
 * flag with the result Cancelled. A running transfer holds a NetActivity entry, which Poll or
 * Remove ends.
 */
#include "platform/http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scheduler.h"

namespace rv {

namespace {

// How far virtual time may run ahead of real time while a request is in flight. A reply from a server on
// loopback or a good network arrives within a few frames; letting virtual time lead by more would let a
// game timer that is seconds long (a 4 s poll, a 10 s heartbeat) fire "during" a request that really took
// milliseconds, an order of events a player can never see. Much less than a frame, on the other hand, only
// makes tests spin in place. A tenth of a second is six frames: the reply lands in the same few frames as on
// a real device, and virtual time then moves on at full speed.
constexpr double kNetLeadSeconds = 0.1;

// Give up on a server that does not accept the connection, or that stops sending, instead of waiting for
// ever: a task that waits for a reply (the presence heartbeat) would otherwise never run again.
constexpr long kConnectTimeoutSeconds = 10;
// Used with a speed limit of 1 byte per second: a transfer slower than that for 30 seconds is
// aborted, while a slow but steady download may take as long as it needs.
constexpr long kStallSeconds = 30;

// curl's global state is set up once per process, however many clients are built one after
// another.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl hands the body over in pieces, so each call appends. Returning a number other than size * n
// would make curl abort the transfer with a write error.
size_t WriteBody(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

}  // namespace

class HttpClient;

struct HttpTransferState {
    HttpRequest request;
    bool decodeImage = false;
    HttpResponse response;
    bool started = false;
    bool done = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    uint64_t netId = 0;
    std::weak_ptr<HttpClient> client;  // while it runs
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle goes first, since it still refers to the form and the header list. Clearing
    // the pointers makes a second call harmless.
    void Release() {
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
        easy = nullptr;
        mime = nullptr;
        headers = nullptr;
    }
    // Ends the transfer without curl's verdict. Setting `done` is what lets a waiting task resume,
    // so result and error are filled in before it.
    void Fail(HttpResponse::Result r, std::string error) {
        response.result = r;
        response.error = std::move(error);
        done = true;
    }
};

// The transfers of one application. The application's poller owns it, so it goes away with the application
// (a test that builds a new application gets a fresh one).
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    explicit HttpClient(Application& app) : net_(&app.net()) {
        GlobalInit();
        multi_ = curl_multi_init();
    }
    // Operations may outlive the client, so their states are marked Cancelled here; otherwise a
    // wait on `done` could not end. Easy handles must leave the multi handle before they are
    // cleaned up, and the multi handle goes last.
    ~HttpClient() {
        for (auto& [easy, st] : running_) {
            curl_multi_remove_handle(multi_, easy);
            st->Release();
            st->Fail(HttpResponse::Result::Cancelled, "the application ended");
        }
        curl_multi_cleanup(multi_);
    }

    // Finds the live client or creates one for the running application; null when there is
    // neither. The poller's lambda holds the lasting reference and current_ is weak, so the
    // client's life is tied to the poller.
    static std::shared_ptr<HttpClient> Current() {
        if (auto c = current_.lock()) return c;
        if (!Application::instance) return nullptr;
        auto c = std::make_shared<HttpClient>(*Application::instance);
        Application::instance->AddPoller([c] { c->Poll(); });
        current_ = c;
        return c;
    }
    // Looks at the existing client without creating one, so asking for the count has no side
    // effect.
    static size_t ActiveCount() {
        auto c = current_.lock();
        return c ? c->running_.size() : 0;
    }

    // A failure here completes the state at once, so an awaiting task does not suspend at all. A
    // transfer that gets through is unfinished on return, even if curl completes it immediately,
    // because results are collected in Poll.
    void Add(const std::shared_ptr<HttpTransferState>& st) {
        std::string error;
        if (!Configure(*st, error)) {
            st->Release();
            st->Fail(HttpResponse::Result::ConnectionError, error);
            return;
        }
        if (curl_multi_add_handle(multi_, st->easy) != CURLM_OK) {
            st->Release();
            st->Fail(HttpResponse::Result::ConnectionError, "the transfer could not be started");
            return;
        }
        // Begun after the last point of failure, so the early returns above have no entry to end.
        st->netId = net_->Begin(kNetLeadSeconds);
        st->client = weak_from_this();
        running_[st->easy] = st;
        int still = 0;
        curl_multi_perform(multi_, &still);  // the request goes out in this frame already
    }

    // Does nothing for a transfer that is no longer in running_, such as one that Poll has already
    // collected.
    void Remove(HttpTransferState& st) {
        auto it = running_.find(st.easy);
        if (it == running_.end()) return;
        // Holds the state across the erase, which drops the map's reference while `st` is still
        // being used.
        auto keep = it->second;
        running_.erase(it);
        curl_multi_remove_handle(multi_, st.easy);
        net_->End(st.netId);
        st.Release();
        st.Fail(HttpResponse::Result::Cancelled, "cancelled");
    }

    void Poll() {
        if (running_.empty()) return;
        int still = 0;
        curl_multi_perform(multi_, &still);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            // Other message kinds carry no result to read.
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = running_.find(msg->easy_handle);
            if (it == running_.end()) continue;
            auto st = it->second;
            running_.erase(it);
            // Read before the handle is removed, because removal invalidates the memory that `msg`
            // points to.
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi_, st->easy);
            // Finish asks the easy handle for the status, so it has to run before Release.
            Finish(*st, code);
            net_->End(st->netId);
            st->Release();
        }
    }

private:
    // Translates the request into curl options. On failure the caller calls Release, which copes
    // with a partly filled state.
    static bool Configure(HttpTransferState& st, std::string& error) {
        CURL* e = curl_easy_init();
        if (!e) {
            error = "no transfer handle";
            return false;
        }
        st.easy = e;
        const HttpRequest& rq = st.request;
        curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
        // Both lists are needed: the first covers the address given, the second the targets of
        // redirects.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // Keeps curl from using signals for its timeouts.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &st.response.body);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, st.errorBuffer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &st);

        // curl would hold bodies over 1 KiB back for a second waiting for "100 Continue".
        st.headers = curl_slist_append(st.headers, "Expect:");
        for (auto& [name, value] : rq.headers)
            st.headers = curl_slist_append(st.headers, (name + ": " + value).c_str());

        // Get and Delete send no body; whatever `body` and `contentType` hold is ignored for them.
        switch (rq.method) {
            case HttpRequest::Method::Get:
                curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
                break;
            case HttpRequest::Method::Post:
                if (rq.hasForm && rq.form.hasFiles()) {
                    // No Content-Type header is added in this branch, because curl writes its own
                    // with the multipart boundary.
                    st.mime = curl_mime_init(e);
                    for (auto& f : rq.form.fields()) {
                        curl_mimepart* part = curl_mime_addpart(st.mime);
                        curl_mime_name(part, f.name.c_str());
                        curl_mime_data(part, f.value.data(), f.value.size());
                        // A file name is what makes the receiver see the part as a file; fields
                        // without one stay plain text.
                        if (!f.fileName.empty()) curl_mime_filename(part, f.fileName.c_str());
                        if (!f.contentType.empty()) curl_mime_type(part, f.contentType.c_str());
                    }
                    curl_easy_setopt(e, CURLOPT_MIMEPOST, st.mime);
                } else {
                    // A form takes precedence over `body` and `contentType`.
                    std::string body = rq.hasForm ? rq.form.UrlEncoded() : rq.body;
                    std::string type = rq.hasForm ? "application/x-www-form-urlencoded" : rq.contentType;
                    curl_easy_setopt(e, CURLOPT_POST, 1L);
                    // The size has to be set before the copy, or curl would measure the body with
                    // strlen. PostEmpty's body has size 1 but strlen 0, so its zero byte would be
                    // lost.
                    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(body.size()));
                    // The copying variant is required, since `body` is a local that is gone before
                    // the transfer runs.
                    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
                    if (!type.empty())
                        st.headers = curl_slist_append(st.headers, ("Content-Type: " + type).c_str());
                }
                break;
            case HttpRequest::Method::Put:
                // Only the method word changes; the post fields below still supply the body. The
                // Content-Type is always given here, as curl would otherwise label the body as a
                // URL-encoded form.
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(rq.body.size()));
                curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, rq.body.data());
                st.headers = curl_slist_append(
                    st.headers,
                    ("Content-Type: " + (rq.contentType.empty() ? "text/plain" : rq.contentType)).c_str());
                break;
            case HttpRequest::Method::Delete:
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
        }
        // curl keeps the pointer and does not copy the list, so the state owns it until Release.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, st.headers);
        return true;
    }

    // Sorts the outcome into three results. curl's own error is tested first, so a reply that
    // stalls halfway through its body is a ConnectionError although `status` may already say 200.
    // With a 404 curl reports success, the result is ProtocolError and the body received is kept.
    static void Finish(HttpTransferState& st, CURLcode code) {
        HttpResponse& r = st.response;
        long status = 0;
        curl_easy_getinfo(st.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status;
        if (code != CURLE_OK) {
            r.result = HttpResponse::Result::ConnectionError;
            // The buffer holds the more specific text when curl wrote one; the generic text for
            // the code fills in otherwise.
            r.error = st.errorBuffer[0] ? st.errorBuffer : curl_easy_strerror(code);
        } else if (status < 200 || status > 299) {
            r.result = HttpResponse::Result::ProtocolError;
            r.error = "HTTP/1.1 " + std::to_string(status);
        } else {
            r.result = HttpResponse::Result::Success;
            if (st.decodeImage) {
                // A picture that does not decode leaves the result at Success with `picture`
                // empty, so callers must check both. The sprite is named after the redacted
                // address to keep tokens out of its name.
                if (auto bmp = ImageCodec::Decode(r.body))
                    r.picture = std::make_shared<Sprite>(RedactUrl(st.request.url), bmp);
            }
        }
        st.done = true;
    }

    static inline std::weak_ptr<HttpClient> current_;
    // Belongs to the application, which must outlive the client's use of it.
    NetActivity* net_;
    CURLM* multi_ = nullptr;
    // Keyed by easy handle, because that is what curl's completion messages carry. The shared_ptr
    // keeps the buffers curl writes to alive.
    std::map<CURL*, std::shared_ptr<HttpTransferState>> running_;
};

// ---- helpers -----------------------------------------------------------------------------------------

std::string UrlEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    // Unsigned, so that bytes above 127 are valid for isalnum and the shift gives an index from 0
    // to 15. "&" is 0x26 and becomes "%26"; a space becomes "%20", not "+".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Copies the query parameter by parameter, keeping order and separators. "/a?Token=abc&x=1#f"
// becomes "/a?Token=***&x=1#f": names are compared in lower case but written as they came, and the
// scan stops at "#".
std::string RedactUrl(const std::string& url) {
    static const char* secret[] = {"access_token", "token", "password"};
    size_t q = url.find('?');
    if (q == std::string::npos) return url;
    std::string out = url.substr(0, q + 1);
    size_t pos = q + 1;
    // Equality is allowed so that an empty last parameter, as in "/a?x=1&", still passes through
    // the loop, which then ends at the break.
    while (pos <= url.size()) {
        size_t end = url.find_first_of("&#", pos);
        if (end == std::string::npos) end = url.size();
        std::string param = url.substr(pos, end - pos);
        size_t eq = param.find('=');
        std::string name = param.substr(0, eq);
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The whole name must match, and a parameter without "=" has no value to hide.
        bool hide = eq != std::string::npos && std::any_of(std::begin(secret), std::end(secret),
                                                           [&](const char* s) { return lower == s; });
        out += hide ? name + "=***" : param;
        if (end >= url.size()) break;
        if (url[end] == '#') {
            out += url.substr(end);
            break;
        }
        out += '&';
        pos = end + 1;
    }
    return out;
}

std::string HttpForm::UrlEncoded() const {
    std::string out;
    for (auto& f : fields_) {
        // Works as a test for the first field because each field adds at least "=", even when name
        // and value are empty.
        if (!out.empty()) out += '&';
        out += UrlEncode(f.name) + "=" + UrlEncode(f.value);
    }
    return out;
}

const char* HttpResponse::ResultName(Result r) {
    switch (r) {
        case Result::InProgress:
            return "InProgress";
        case Result::Success:
            return "Success";
        case Result::ConnectionError:
            return "ConnectionError";
        case Result::ProtocolError:
            return "ProtocolError";
        case Result::Cancelled:
            return "Cancelled";
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new result is missing above.
    return "?";
}

// ---- builders ----------------------------------------------------------------------------------------

HttpRequest HttpRequest::Get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::Post(std::string url, const HttpForm& form) {
    HttpRequest r;
    r.method = Method::Post;
    r.url = std::move(url);
    r.form = form;
    // Marks the form as the body even when it has no fields; an empty URL-encoded body is then
    // sent.
    r.hasForm = true;
    return r;
}

HttpRequest HttpRequest::PostEmpty(std::string url) {
    HttpRequest r;
    r.method = Method::Post;
    r.url = std::move(url);
    // Built with an explicit length, since a string made from the literal "\0" would be empty.
    r.body = std::string(1, '\0');
    r.contentType = "application/octet-stream";
    return r;
}

HttpRequest HttpRequest::PutText(std::string url, std::string text) {
    HttpRequest r;
    r.method = Method::Put;
    r.url = std::move(url);
    r.body = std::move(text);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

HttpRequest HttpRequest::PostJson(std::string url, std::string json) {
    HttpRequest r;
    r.method = Method::Post;
    r.url = std::move(url);
    r.body = std::move(json);
    r.contentType = "application/json";
    return r;
}

HttpRequest HttpRequest::PutJson(std::string url, std::string json) {
    HttpRequest r;
    r.method = Method::Put;
    r.url = std::move(url);
    r.body = std::move(json);
    r.contentType = "application/json";
    return r;
}

HttpRequest HttpRequest::Delete(std::string url) {
    HttpRequest r;
    r.method = Method::Delete;
    r.url = std::move(url);
    return r;
}

namespace Http {

// Nothing is sent here: an operation that is dropped without being awaited or started makes no
// request.
HttpOperation Send(HttpRequest request) {
    return HttpOperation(std::move(request));
}

HttpOperation Get(std::string url) {
    return HttpOperation(HttpRequest::Get(std::move(url)));
}
HttpOperation Post(std::string url, const HttpForm& form) {
    return HttpOperation(HttpRequest::Post(std::move(url), form));
}
HttpOperation PostEmpty(std::string url) {
    return HttpOperation(HttpRequest::PostEmpty(std::move(url)));
}
HttpOperation PutText(std::string url, std::string text) {
    return HttpOperation(HttpRequest::PutText(std::move(url), std::move(text)));
}
HttpOperation PutJson(std::string url, std::string json) {
    return HttpOperation(HttpRequest::PutJson(std::move(url), std::move(json)));
}
HttpOperation Delete(std::string url) {
    return HttpOperation(HttpRequest::Delete(std::move(url)));
}
HttpOperation GetImage(std::string url) {
    return HttpOperation(HttpRequest::Get(std::move(url)), true);
}

size_t ActiveTransfers() {
    return HttpClient::ActiveCount();
}

}  // namespace Http

// ---- the awaitable -----------------------------------------------------------------------------------

HttpOperation::HttpOperation(HttpRequest request, bool decodeImage)
    : state_(std::make_shared<HttpTransferState>()) {
    state_->request = std::move(request);
    state_->decodeImage = decodeImage;
}

// Leaves the source without a state, so its destructor has nothing to cancel and the transfer
// carries on under the new owner.
HttpOperation::HttpOperation(HttpOperation&&) noexcept = default;

HttpOperation& HttpOperation::operator=(HttpOperation&& o) noexcept {
    if (this != &o) {
        // The transfer held so far would lose its owner, so it is cancelled first. The self check
        // keeps an operation from cancelling itself.
        Cancel();
        state_ = std::move(o.state_);
    }
    return *this;
}

HttpOperation::~HttpOperation() {
    Cancel();
}

void HttpOperation::Start() {
    if (!state_ || state_->started) return;
    // Set before the attempt, so a start that fails is final and is not tried again.
    state_->started = true;
    auto client = HttpClient::Current();
    if (!client) {
        state_->Fail(HttpResponse::Result::ConnectionError, "no application is running");
        return;
    }
    client->Add(state_);
}

// Before the start this has no effect, and a later Start still sends the request. If the client is
// gone, its destructor has already completed the state.
void HttpOperation::Cancel() {
    if (!state_ || !state_->started || state_->done) return;
    if (auto client = state_->client.lock()) client->Remove(*state_);
}

bool HttpOperation::Done() const {
    return state_ && state_->done;
}
const HttpRequest& HttpOperation::request() const {
    return state_->request;
}
const HttpResponse& HttpOperation::response() const {
    return state_->response;
}

// True without suspending when the start failed at once or the operation had already finished
// before this await.
bool HttpOperation::await_ready() {
    Start();
    return Done();
}

void HttpOperation::await_suspend(Task::Handle h) {
    auto st = state_;
    // The condition holds its own reference to the state, so it does not depend on the operation
    // object staying in place. Cancelling also sets `done`, which ends the wait.
    Scheduler::Current()->WaitCondition(h.promise().root, h, [st] { return st->done; });
}

HttpResponse HttpOperation::await_resume() {
    // Returns a copy, so response() stays usable afterwards.
    return state_->response;
}

}  // namespace rv
