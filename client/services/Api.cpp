/*
 * Wraps HTTP requests so that those to the own server carry the stored session token, and a
 * successful reply from it can replace that token before the caller sees the response. Around this
 * sit the shared steps of a call: judging failure, unpacking the reply's envelope and choosing the
 * popup to show. CallForEnvelope runs these steps in order for callers that only want an accepted
 * reply.
 */
#include "services/Api.h"

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "services/ApiErrorUI.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

// ---- session -----------------------------------------------------------------------------------------

std::string ApiSession::Token() {
    return Application::instance ? Application::instance->prefs().GetString(TokenKey) : std::string();
}

void ApiSession::SetToken(const std::string& token) {
    if (!Application::instance) return;
    Application::instance->prefs().SetString(TokenKey, token);
}

void ApiSession::Clear() {
    if (Application::instance) Application::instance->prefs().DeleteKey(TokenKey);
}

// Stores the token a reply brings, if there is one. The plain text search comes first so that
// replies without the key are not parsed a second time just for this.
void ApiSession::Adopt(const std::string& body) {
    if (body.find("\"SessionToken\"") == std::string::npos) return;
    auto reply = Api::TryParseObject(body);
    if (!reply) return;
    const Api::Json* token = nullptr;
    // A token inside "Response" takes precedence; the top level is searched only when none is
    // found there.
    if (const Api::Json* env = Api::Find(*reply, "Response"); env && env->is_object())
        token = Api::Find(*env, "SessionToken");
    if (!token) token = Api::Find(*reply, "SessionToken");
    // An empty or non-text token leaves the stored one in place; removing it is left to Clear.
    if (token && token->is_string() && !token->get_ref<const std::string&>().empty())
        SetToken(token->get<std::string>());
}

// ---- operations --------------------------------------------------------------------------------------

namespace {
HttpRequest WithToken(HttpRequest r) {
    // Requests to other hosts go out without the token, and so do own-server requests while none
    // is stored.
    if (ApiList::IsOwnServer(r.url)) {
        std::string token = ApiSession::Token();
        if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
    }
    return r;
}
}  // namespace

// The URL is read back from op_ because the request has already been moved into it, so op_ has to
// be declared before ownServer_ in the class.
ApiOperation::ApiOperation(HttpRequest request, bool decodeImage)
    : op_(WithToken(std::move(request)), decodeImage), ownServer_(ApiList::IsOwnServer(op_.request().url)) {}

// Adopting the token here, before the awaiting coroutine resumes, means that its next request
// already carries the new one.
HttpResponse ApiOperation::await_resume() {
    HttpResponse r = op_.await_resume();
    if (ownServer_ && r.Succeeded()) ApiSession::Adopt(r.body);
    return r;
}

namespace Api {

ApiOperation Send(HttpRequest request, bool decodeImage) {
    return ApiOperation(std::move(request), decodeImage);
}

ApiOperation Get(std::string url) {
    return ApiOperation(HttpRequest::Get(std::move(url)));
}
ApiOperation Post(std::string url, const HttpForm& form) {
    return ApiOperation(HttpRequest::Post(std::move(url), form));
}
ApiOperation PostEmpty(std::string url) {
    return ApiOperation(HttpRequest::PostEmpty(std::move(url)));
}
ApiOperation PutText(std::string url, std::string text) {
    return ApiOperation(HttpRequest::PutText(std::move(url), std::move(text)));
}
ApiOperation PutJson(std::string url, std::string json) {
    return ApiOperation(HttpRequest::PutJson(std::move(url), std::move(json)));
}
ApiOperation PostJson(std::string url, std::string json) {
    return ApiOperation(HttpRequest::PostJson(std::move(url), std::move(json)));
}
ApiOperation Delete(std::string url) {
    return ApiOperation(HttpRequest::Delete(std::move(url)));
}
ApiOperation GetImage(std::string url) {
    return ApiOperation(HttpRequest::Get(std::move(url)), true);
}

// Fills `reply` only when the server accepted the call, so the caller tests it after awaiting.
// `ok` is handed to the failure popups and is not called on success. `what` and `reply` are plain
// pointers and must stay valid until the task ends.
Task CallForEnvelope(ApiOperation op, const char* what, std::optional<Json>* reply,
                     std::function<void()> ok) {
    HttpResponse r = co_await op;
    if (Failed(r)) {
        ShowConnectionMessage(ok);
        co_return;
    }
    Json parsed = ParseObject(r.body);
    if (ErrorOf(Envelope(parsed))) {
        LogMessage(what, Envelope(parsed));
        ShowRefusal(Envelope(parsed), ok);
        co_return;
    }
    *reply = std::move(parsed);
}

// With `readsBody` false an empty body is acceptable, for calls where only the status matters,
// such as the achievements upload.
bool Failed(const HttpResponse& r, bool readsBody) {
    return !r.Succeeded() || (readsBody && r.body.empty());
}

// Shortens a URL to the part after the server address, without its query: the address followed by
// "Get?UserId=7" gives "Get". Another host's URL keeps its host and loses only the query.
std::string PathOf(const std::string& url) {
    std::string p = ApiList::IsOwnServer(url) ? url.substr(ApiList::ServerAddress.size()) : url;
    if (size_t q = p.find('?'); q != std::string::npos) p.resize(q);
    return p;
}

std::string ServerMessageText() {
    return Global::Text("TID_ServerError") + "\n" + Global::Text("TID_PleaseTryAgain");
}

void ShowMessage(const std::string& text, std::function<void()> ok, bool destroyOnAction) {
    ApiErrorUI::ShowUI()->SetResponseMessage(text, std::move(ok), destroyOnAction);
}

void ShowRetry(const std::string& text, std::function<void()> retry) {
    ApiErrorUI* popup = ApiErrorUI::ShowUI();
    popup->SetResponseMessage(text, std::move(retry));
    popup->OfferCancel();
}

void ShowConnectionMessage(std::function<void()> ok, bool destroyOnAction) {
    ShowMessage(Global::ConnectionFailedText, std::move(ok), destroyOnAction);
}

void ShowServerMessage(std::function<void()> ok, bool destroyOnAction) {
    ShowMessage(ServerMessageText(), std::move(ok), destroyOnAction);
}

void ShowBusy(const std::string& tid) {
    ApiUI::ShowUI()->SetResponseMessage(Global::Text(tid), true);
}

void LogMessage(const std::string& prefix, const Json& envelope) {
    if (const Json* m = Find(envelope, "Message")) {
        if (auto t = TextOf(*m)) Log::Infof(prefix, *t);
    }
}

// The status tested is the envelope's own field, not the HTTP status; 429 is the standard code for
// too many requests. An absent or empty message yields nothing, so the caller falls back to the
// general text.
std::optional<std::string> TooOftenMessage(const Json& envelope) {
    const Json* status = Find(envelope, "Status");
    const Json* message = Find(envelope, "Message");
    if (!status || IntOf(*status) != 429 || !message) return std::nullopt;
    auto text = TextOf(*message);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Only the too-often refusal is shown in the server's words; other refusals get the general server
// message, and their own text reaches just the log, through LogMessage in CallForEnvelope.
void ShowRefusal(const Json& envelope, std::function<void()> ok) {
    if (auto why = TooOftenMessage(envelope))
        ShowMessage(*why, std::move(ok));
    else
        ShowServerMessage(std::move(ok));
}

}  // namespace Api
}  // namespace rv
