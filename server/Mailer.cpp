/*
 * Queues mails and delivers them one at a time on a worker thread, either through libcurl or as
 * files in the outbox. Send adds to the queue, Run takes from it and calls Deliver without holding
 * the lock, and Drain waits for both the queue and the delivery in progress. The queue and the two
 * flags are shared under one mutex, with one condition variable for all waiters. A mail whose
 * delivery fails is logged and dropped, not queued again.
 */
#include "server/Mailer.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "server/auth/Crypto.h"
#include "server/util/Files.h"
#include "server/util/Log.h"
#include "server/util/Text.h"

namespace rv::server {
namespace {

// Holds a pointer to the message, not a copy, so the string must live until the transfer is over.
struct ReadState {
    const std::string* data;
    size_t pos = 0;
};

// curl calls this until it returns 0, which marks the end of the upload. With room for 16384 bytes
// a call, a message of 40000 goes out as 16384, 16384 and 7232, then 0.
size_t ReadPayload(char* buf, size_t size, size_t n, void* user) {
    auto* st = static_cast<ReadState*>(user);
    size_t left = st->data->size() - st->pos;
    size_t take = std::min(left, size * n);
    std::memcpy(buf, st->data->data() + st->pos, take);
    st->pos += take;
    return take;
}

// The bare address inside "Name <addr>".
std::string Address(const std::string& s) {
    // The SMTP envelope takes the bare address: "Ruvak <no-reply@localhost>" gives
    // "no-reply@localhost". Text without a bracketed part comes back whole, so a plain address
    // passes unchanged.
    size_t lt = s.find('<'), gt = s.find('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) return s.substr(lt + 1, gt - lt - 1);
    return s;
}

// Header values never carry line breaks from user data.
std::string OneLine(std::string s) {
    // A line break inside a value would begin a new header: a subject "Hi\nCc: x" stays one line
    // as "Hi Cc: x".
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace

Mailer::Mailer(SmtpConfig smtp, std::filesystem::path outbox)
    : smtp_(std::move(smtp)), outbox_(std::move(outbox)) {
    worker_ = std::thread([this] { Run(); });
}

Mailer::~Mailer() {
    {
        // Set under the lock, so that the worker can't miss it between testing its condition and
        // falling asleep. The join then lasts until the queue is empty, because Run still attempts
        // the mails left in it.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

void Mailer::Send(Mail mail) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(mail));
    }
    // A thread in Drain may be waiting on the same variable; waking just one could wake that one
    // and leave the worker asleep.
    cv_.notify_all();
}

void Mailer::Drain() {
    std::unique_lock lock(mutex_);
    // The queue is already empty while its last mail is being delivered, so `busy_` has to be
    // tested too.
    cv_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void Mailer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty() && stop_) return;
        Mail mail = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // Send must be able to queue more mails during a slow delivery. `busy_` was set before the
        // lock is released, so Drain sees no gap.
        lock.unlock();
        try {
            // An exception that left the thread function would end the whole process.
            Deliver(mail);
        } catch (const std::exception& e) {
            LogError(std::string("mail not sent: ") + e.what());
        }
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

std::string Mailer::Format(const Mail& mail) const {
    std::string msg;
    msg += "From: " + OneLine(smtp_.from) + "\r\n";
    msg += "To: " + OneLine(mail.to) + "\r\n";
    msg += "Subject: " + OneLine(mail.subject) + "\r\n";
    msg += "MIME-Version: 1.0\r\n";
    msg += "Content-Type: text/plain; charset=utf-8\r\n";
    msg += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // SMTP lines end in CRLF, and a line holding only "." would end the message early.
    std::string body;
    // Adds the missing CR to a bare LF and leaves existing pairs alone: "a\nb\r\n" becomes
    // "a\r\nb\r\n".
    for (size_t i = 0; i < mail.body.size(); ++i) {
        char c = mail.body[i];
        if (c == '\n' && (i == 0 || mail.body[i - 1] != '\r')) body += '\r';
        body += c;
    }
    size_t pos = 0;
    while (pos < body.size()) {
        size_t eol = body.find("\r\n", pos);
        std::string line = body.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos + 2);
        if (!line.empty() && line[0] == '.') msg += '.';
        msg += line;
        if (eol == std::string::npos) break;
        pos = eol + 2;
    }
    if (msg.size() < 2 || msg.substr(msg.size() - 2) != "\r\n") msg += "\r\n";
    return msg;
}

void Mailer::Deliver(const Mail& mail) {
    std::string message = Format(mail);
    if (smtp_.url.empty()) {
        // The mails hold live reset links: the outbox is the server user's alone.
        CreatePrivateDir(outbox_);
        auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        // The time puts the files in order, and the token part keeps two mails of the same
        // millisecond apart.
        auto file = outbox_ / (std::to_string(stamp) + "-" + NewToken().substr(0, 8) + ".eml");
        if (!WritePrivateFile(file, message)) throw std::runtime_error("cannot write " + file.string());
        LogInfo("mail written to " + file.string());
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    ReadState st{&message};
    curl_slist* rcpt = curl_slist_append(nullptr, Address(mail.to).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, smtp_.url.c_str());
    // With a user name, the TLS level chosen below is the strict one, so the transfer fails rather
    // than send the password unencrypted.
    if (!smtp_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, smtp_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp_.password.c_str());
    }
    // STARTTLS whenever the server offers it; smtps:// is TLS from the first byte.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(smtp_.user.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, Address(smtp_.from).c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &st);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Mails go out one by one, so a server that hangs would otherwise hold up all those behind it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    // Keeps curl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    // curl doesn't copy the recipient list, so it is freed after the transfer, but before the
    // check that may throw.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("SMTP: ") + curl_easy_strerror(rc));
    LogInfo("mail sent by SMTP");
}

}  // namespace rv::server
