// Pages the game opens in the browser: the privacy policy and a feedback form. Feedback is kept as one
// text file per message in the data folder's feedback/ (an operator reads them there).
#include <cctype>
#include <chrono>
#include <filesystem>

#include "server/api/Html.h"
#include "server/api/Routes.h"
#include "server/auth/Crypto.h"
#include "server/http/Forms.h"
#include "server/util/Files.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// Both limits are compared with std::string::size(), so they count UTF-8 bytes, where "å" takes
// two. FeedbackForm repeats the numbers in its maxlength attributes, so change them together.
constexpr size_t kMaxFeedback = 4000;
constexpr size_t kMaxContact = 200;

// Ready HTML, English first and then the policy in Swedish, handed to HtmlPage without escaping.
// Both halves tell users what is stored about them, so a change to one belongs in the other as
// well.
const char* kPrivacy =
    "<p>Ruvak keeps only what it needs to run your account and your games.</p>"
    "<h2>What we store</h2><ul>"
    "<li>Your user name, display name, e-mail address and, if you choose one, your profile picture and "
    "bio.</li>"
    "<li>Your password, only as an Argon2id hash; nobody can read it back.</li>"
    "<li>Your game results, statistics, achievements and gold cards, and when you were last online.</li>"
    "<li>A random identifier of your device, so that the game can keep you signed in.</li></ul>"
    "<h2>What we do with it</h2>"
    "<p>We use it to show your profile to the players at your table and on the leaderboards (you can hide "
    "your statistics in the settings), and to send you a password reminder when you ask for one. We do not "
    "sell it or share it with anyone.</p>"
    "<h2>Deleting your account</h2>"
    "<p>You can delete your account at any time from the game's settings; your data is removed with it.</p>"
    "<hr><h2>Integritetspolicy</h2>"
    "<p>Ruvak sparar bara det som behövs för ditt konto och dina spel: användarnamn, visningsnamn, "
    "e-postadress, profilbild och presentation om du väljer dem, ditt lösenord endast som Argon2id-hash, "
    "dina resultat, din statistik, dina prestationer och guldkort, när du senast var online och en "
    "slumpmässig identitet för din enhet. Uppgifterna visas för spelarna vid ditt bord och på topplistorna "
    "(statistiken kan döljas i inställningarna) och används för lösenordspåminnelser. Vi säljer eller delar "
    "dem inte. Du kan när som helst radera ditt konto i spelets inställningar, och då raderas dina uppgifter "
    "med det.</p>";

// A line that a reader of the file (or of a mail made from it) could take for one of its header lines.
bool LooksLikeHeader(std::string_view line) {
    // The part before the first colon has to be 1 to 40 letters, digits or hyphens. "Reply-To: me"
    // and "PS: thanks" match, while "Note to self: buy milk" does not because of its spaces.
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 40) return false;
    // The cast matters: std::isalnum is undefined for a negative char, which a byte of non-ASCII
    // text can be.
    for (char c : line.substr(0, colon))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    return true;
}

// What a player wrote, fit to keep in a text file that an operator reads: no control or reordering
// characters, and no line that passes for a header of the file: such lines are quoted with "> " (the words
// are kept, their header form is not).
std::string FeedbackBody(const std::string& text) {
    // Controls are stripped before the text is split, so the header test sees the very lines that
    // are written. In the other order, a removed character could turn a line that passed the test
    // into a header.
    std::string clean = StripControls(text, true), out;
    size_t pos = 0;
    // Goes line by line and keeps the line breaks: "Hi", "To: you" becomes "Hi", "> To: you". The
    // bound is inclusive, so empty text or text ending in a break yields one last empty line;
    // substr at pos == size() is still valid.
    while (pos <= clean.size()) {
        size_t eol = clean.find('\n', pos);
        std::string_view line =
            std::string_view(clean).substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (LooksLikeHeader(line)) out += "> ";
        out += line;
        if (eol == std::string::npos) break;
        out += '\n';
        pos = eol + 1;
    }
    return out;
}

// Serves the first, empty form as well as a refused one: a non-empty error appears on top, and
// message and contact refill the fields. All three are escaped because they land inside markup,
// contact even inside a quoted attribute.
std::string FeedbackForm(const std::string& error, const std::string& message, const std::string& contact) {
    std::string html;
    if (!error.empty()) html += "<p class=\"err\">" + HtmlEscape(error) + "</p>";
    html +=
        "<p>Tell us what you like, what went wrong, or what you would like to see in Ruvak.</p>"
        "<form method=\"post\" action=\"/feedback\"><label>Your message<textarea name=\"message\" "
        "maxlength=\"4000\" required>" +
        HtmlEscape(message) +
        "</textarea></label><label>Your e-mail address, if you would like an answer (optional)"
        "<input type=\"email\" name=\"contact\" maxlength=\"200\" value=\"" +
        HtmlEscape(contact) + "\"></label><button type=\"submit\">Send</button></form>";
    return html;
}

// Works in a fixed order: parse, check, charge the rate limit, write the file, answer. The returns
// before the write leave nothing on disk.
Response FeedbackSubmit(ApiContext& ctx, const Request& req) {
    std::string error;
    auto form = ParseBody(req.Header("content-type"), req.body, error);
    if (!form) return HtmlPage(400, "Feedback", FeedbackForm("The form could not be read.", "", ""));
    const std::string* message = form->Get("message");
    const std::string* contact = form->Get("contact");
    // A missing field counts as an empty one, so a form without a message gets the same answer as
    // a blank message.
    std::string text = message ? Trim(*message) : "";
    std::string from = contact ? Trim(*contact) : "";
    std::string problem;
    if (text.empty())
        problem = "Please write a message.";
    else if (text.size() > kMaxFeedback || !IsValidUtf8(text))
        problem = "The message is too long or holds characters that cannot be read.";
    else if (from.size() > kMaxContact || !IsValidUtf8(from))
        problem = "The e-mail address cannot be used.";
    if (!problem.empty()) {
        // The text is handed back for correction only if it is valid UTF-8 and within the limit,
        // as when the address was the problem; otherwise the form comes back empty.
        bool keep = IsValidUtf8(text) && text.size() <= kMaxFeedback;
        return HtmlPage(400, "Feedback", FeedbackForm(problem, keep ? text : "", ""));
    }
    // Charged only after the checks, so a form that was refused for its content does not use up
    // the sender's allowance. A non-zero result is the time to wait. The key is the remote
    // address, so players behind one address share the allowance.
    if (int64_t wait = ctx.feedbackByIp.Take("ip:" + req.remoteIp))
        return HtmlPage(429, "Feedback",
                        "<p>Thank you! You have sent a lot of feedback just now; please try again in " +
                            WaitText(wait) + ".</p>");

    namespace fs = std::filesystem;
    fs::path dir = fs::path(ctx.config.dataDir) / "feedback";
    // The name is ours (time and a random part), never taken from the request.
    fs::path file = dir / (std::to_string(ctx.Now()) + "-" + NewToken().substr(0, 12) + ".txt");
    // Trimmed a second time because removing control characters can leave blanks at the ends. If
    // nothing remains, the header line says "(no address)".
    std::string sender = Trim(StripControls(from, false));
    std::string content = "From: " + (sender.empty() ? std::string("(no address)") : sender) + "\n\n" +
                          FeedbackBody(text) + "\n";
    bool saved = false;
    // An exception is logged here and leaves saved false, so it ends in the same 500 page as a
    // write that reports failure.
    try {
        CreatePrivateDir(dir);
        saved = WritePrivateFile(file, content);
    } catch (const std::exception& e) {
        LogError(std::string("feedback folder: ") + e.what());
    }
    if (!saved) {
        LogError("feedback could not be written to " + file.string());
        return HtmlPage(500, "Feedback",
                        "<p>Sorry, your message could not be saved. Please try again later.</p>");
    }
    LogInfo("feedback saved as " + file.string());
    return HtmlPage(200, "Thank you",
                    "<p>Your message has reached us. Thank you for helping us make Ruvak better.</p>");
}

}  // namespace

void AddPageRoutes(Router& router, ApiContext& ctx) {
    // The POST handler copies this pointer, so ctx must outlive the router.
    ApiContext* c = &ctx;
    router.Add({.method = "GET", .pattern = "/privacy", .envelope = Envelope::Plain, .handler = [](Request&) {
                    return HtmlPage(200, "Privacy policy", kPrivacy);
                }});
    router.Add(
        {.method = "GET", .pattern = "/feedback", .envelope = Envelope::Plain, .handler = [](Request&) {
             return HtmlPage(200, "Feedback", FeedbackForm("", "", ""));
         }});
    // Marked blocking because it writes to the disk; the two GET pages are built from memory
    // alone.
    router.Add({.method = "POST",
                .pattern = "/feedback",
                .envelope = Envelope::Plain,
                .handler = [c](Request& r) { return FeedbackSubmit(*c, r); },
                .blocking = true});
}

}  // namespace rv::server
