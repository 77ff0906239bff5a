// Requests to the game server and the standard outcome messages that every server operation shares.
//
// Each server operation is one task: it builds a request with these helpers, awaits it, reads the reply
// (services/ApiReply.h) and shows its outcome through the popups (ApiUI, ApiErrorUI). Requests to our own
// server carry the session token as "Authorization: Bearer"; requests to other hosts (social-network
// pictures) never do. A sign-in reply that carries "SessionToken" is adopted as the session automatically.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Task.h"
#include "platform/http/Http.h"
#include "services/ApiReply.h"

namespace rv {

// The signed-in session's token, kept in the stored preferences (a file only the user can read) so that
// the device stays signed in across starts. Never logged.
class ApiSession {
public:
    static constexpr const char* TokenKey = "SessionToken";
    static std::string Token();
    static void SetToken(const std::string& token);
    static void Clear();
    // Takes "SessionToken" from a reply (in "Response" or at the top level), if it carries one.
    static void Adopt(const std::string& body);
};

// An HTTP request to the game server, awaited like HttpOperation.
class ApiOperation {
public:
    explicit ApiOperation(HttpRequest request, bool decodeImage = false);
    void Start() { op_.Start(); }
    bool Done() const { return op_.Done(); }
    const HttpResponse& response() const { return op_.response(); }
    const HttpRequest& request() const { return op_.request(); }

    bool await_ready() { return op_.await_ready(); }
    void await_suspend(Task::Handle h) { op_.await_suspend(h); }
    HttpResponse await_resume();

private:
    HttpOperation op_;
    bool ownServer_;
};

namespace Api {

// The request shapes.
ApiOperation Get(std::string url);
ApiOperation Post(std::string url, const HttpForm& form);
ApiOperation PostEmpty(std::string url);
ApiOperation PutText(std::string url, std::string text);
ApiOperation PutJson(std::string url, std::string json);
ApiOperation PostJson(std::string url, std::string json);
ApiOperation Delete(std::string url);
// A picture (our server's uploads, or another host's address).
ApiOperation GetImage(std::string url);
ApiOperation Send(HttpRequest request, bool decodeImage = false);

// A transport failure: the request did not complete, the server answered with an error status, or (for
// operations that read the reply) the body is empty.
bool Failed(const HttpResponse& r, bool readsBody = true);

// The path of an address on our server, for log lines (no host, no query).
std::string PathOf(const std::string& url);

// The server message: the text of "TID_ServerError", a line break, the text of "TID_PleaseTryAgain".
std::string ServerMessageText();
// Shows a text in the error popup (which closes the busy popup). `ok` runs on "Ok"; the popup closes
// unless `destroyOnAction` is false.
void ShowMessage(const std::string& text, std::function<void()> ok = {}, bool destroyOnAction = true);
// A message whose "Ok" tries again, with "Cancel" to give up.
void ShowRetry(const std::string& text, std::function<void()> retry);
// The connection message (Global::ConnectionFailedText) and the server message.
void ShowConnectionMessage(std::function<void()> ok = {}, bool destroyOnAction = true);
void ShowServerMessage(std::function<void()> ok = {}, bool destroyOnAction = true);
// Shows the busy popup with the looked-up text of `tid` and its spinning indicator.
void ShowBusy(const std::string& tid);
// Logs the envelope's "Message" after `prefix` when it has one.
void LogMessage(const std::string& prefix, const Json& envelope);
// A request refused for coming too often ("Status" 429) carries the server's own words on why and for how
// long; none for any other envelope.
std::optional<std::string> TooOftenMessage(const Json& envelope);
// The outcome of an envelope whose "Error" is true: the server's words for a request that came too often,
// otherwise the server message.
void ShowRefusal(const Json& envelope, std::function<void()> ok = {});

// One server call with the standard outcome handling: a transport failure shows the connection message,
// and a reply whose envelope says "Error" logs its message after `what` and shows the refusal.
// Only a successful call fills `reply` with the parsed object (its "Response" is Api::Envelope(*reply)).
// A reply that is not an object throws, which ends the calling operation as every reply rule does.
// `ok` is what either message's "Ok" runs.
Task CallForEnvelope(ApiOperation op, const char* what, std::optional<Json>* reply,
                     std::function<void()> ok = {});

}  // namespace Api
}  // namespace rv
