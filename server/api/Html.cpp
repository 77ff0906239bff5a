/*
 * Builds a complete HTML reply from a title and ready-made inner markup; the status comes from the
 * caller, while the headers, style and page frame are fixed.
 */
#include "server/api/Html.h"

#include "server/util/Text.h"

namespace rv::server {

Response HtmlPage(int status, const std::string& title, const std::string& inner) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    // The inline style element needs 'unsafe-inline', as default-src 'none' would block it.
    // form-action is given separately because it does not fall back to default-src.
    r.headers = {
        {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"}};
    r.body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width, initial-scale=1\"><title>" +
        HtmlEscape(title) +
        "</title><style>body{font-family:sans-serif;max-width:28em;margin:2em auto;padding:0 1em}"
        "input{display:block;width:100%;margin:.3em 0 1em;padding:.4em;box-sizing:border-box}"
        "textarea{display:block;width:100%;min-height:8em;margin:.3em 0 1em;box-sizing:border-box}button{padding:.5em 1.5em}.err{color:#b00}h2{margin-top:1.5em}</style></head><body><h1>" +
        HtmlEscape(title) + "</h1>\n" + inner + "\n</body></html>\n";
    return r;
}

}  // namespace rv::server
