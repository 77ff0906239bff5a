// HTTP requests awaited by tasks: libcurl's multi interface, driven once per frame from the frame loop.
//
//   HttpResponse r = co_await Http::Get(url);
//   HttpResponse r = co_await Http::Post(url, form);
//
// A request starts when it is first awaited (or by Start()) and completes in a later frame; the awaiting
// task then resumes with the status, the error text and the body. Stopping the task (or destroying its
// owner) cancels the transfer. While a request is in flight it holds the virtual clock back, so a task that
// waits for a reply never sees virtual seconds fly by (see Http.cpp for the allowance).
//
// Only http and https are spoken, also after a redirect, because some addresses come from servers. The
// layer logs nothing of a request: addresses, headers and bodies may carry passwords or tokens.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

// Percent-encoding of a value for a query string or a URL-encoded form: everything except letters, digits
// and "-_.~" becomes %XX, so "&", "#", "+" and spaces arrive as typed.
std::string UrlEncode(const std::string& value);
// The address with the values of secret query parameters (access_token, token, password) replaced by "***",
// for log lines.
std::string RedactUrl(const std::string& url);

// Named text fields, and optionally files; sent URL-encoded, or as multipart form data once it has a file.
class HttpForm {
public:
    struct Field {
        std::string name;
        std::string value;
        std::string fileName;     // set for a file part
        std::string contentType;  // of a file part
    };
    void AddField(std::string name, std::string value) {
        fields_.push_back({std::move(name), std::move(value), {}, {}});
    }
    void AddField(std::string name, long long value) { AddField(std::move(name), std::to_string(value)); }
    void AddBinaryData(std::string name, std::string bytes, std::string fileName, std::string contentType) {
        fields_.push_back({std::move(name), std::move(bytes), std::move(fileName), std::move(contentType)});
        hasFiles_ = true;
    }
    const std::vector<Field>& fields() const { return fields_; }
    bool hasFiles() const { return hasFiles_; }
    const std::string* Find(const std::string& name) const {
        for (auto& f : fields_)
            if (f.name == name) return &f.value;
        return nullptr;
    }
    // "a=1&b=2" with every name and value encoded.
    std::string UrlEncoded() const;

private:
    std::vector<Field> fields_;
    bool hasFiles_ = false;
};

struct HttpRequest {
    enum class Method { Get, Post, Put, Delete };
    Method method = Method::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;         // Post (without form) and Put
    std::string contentType;  // of `body`
    HttpForm form;            // Post with form fields
    bool hasForm = false;

    // The request shapes the game uses.
    static HttpRequest Get(std::string url);
    static HttpRequest Post(std::string url, const HttpForm& form);  // URL-encoded, or multipart with a file
    static HttpRequest PostEmpty(std::string url);                   // a body of a single zero byte
    static HttpRequest PostJson(std::string url, std::string json);
    static HttpRequest PutText(std::string url, std::string text);
    static HttpRequest PutJson(std::string url, std::string json);
    static HttpRequest Delete(std::string url);
};

struct HttpResponse {
    enum class Result {
        InProgress,       // not finished yet
        Success,          // completed with a 2xx status
        ConnectionError,  // no answer: refused, unreachable, timed out, reset, bad address
        ProtocolError,    // the server answered with a status outside 2xx
        Cancelled,        // stopped before it completed
    };
    Result result = Result::InProgress;
    long status = 0;    // the HTTP status code; 0 without an answer
    std::string error;  // what went wrong, for the log; empty on success
    std::string body;
    SpritePtr picture;  // image downloads only: the decoded picture, none when it did not decode

    bool Succeeded() const { return result == Result::Success; }
    static const char* ResultName(Result r);
};

class HttpOperation;

// Request builders; each returns an awaitable that starts when it is awaited.
namespace Http {
HttpOperation Send(HttpRequest request);
HttpOperation Get(std::string url);
// POST with form fields (URL-encoded, or multipart when the form has a file).
HttpOperation Post(std::string url, const HttpForm& form);
// POST whose body is a single zero byte: for requests that the address alone describes.
HttpOperation PostEmpty(std::string url);
HttpOperation PutText(std::string url, std::string text);
HttpOperation PutJson(std::string url, std::string json);
HttpOperation Delete(std::string url);
// GET of an image; on success `picture` holds it (a picture that does not decode leaves it none).
HttpOperation GetImage(std::string url);

// How many transfers are running now (for tests and diagnostics).
size_t ActiveTransfers();
}  // namespace Http

struct HttpTransferState;

class HttpOperation {
public:
    explicit HttpOperation(HttpRequest request, bool decodeImage = false);
    HttpOperation(HttpOperation&&) noexcept;
    HttpOperation& operator=(HttpOperation&&) noexcept;
    HttpOperation(const HttpOperation&) = delete;
    HttpOperation& operator=(const HttpOperation&) = delete;
    // Cancels the transfer when it is still running.
    ~HttpOperation();

    // Starts the transfer now (awaiting starts it too). Starting twice does nothing.
    void Start();
    void Cancel();
    bool Done() const;
    const HttpRequest& request() const;
    // The outcome so far (Result::InProgress while running).
    const HttpResponse& response() const;

    bool await_ready();
    void await_suspend(Task::Handle h);
    HttpResponse await_resume();

private:
    std::shared_ptr<HttpTransferState> state_;
};

}  // namespace rv
