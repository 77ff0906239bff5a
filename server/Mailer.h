// Outgoing mail: SMTP when configured, otherwise one file per mail in the data folder's outbox.
// Sending happens on a worker thread so that a slow mail server never holds up a request.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "server/Config.h"

namespace rv::server {

struct Mail {
    std::string to;
    std::string subject;
    std::string body;  // plain text
};

class Mailer {
public:
    Mailer(SmtpConfig smtp, std::filesystem::path outbox);
    ~Mailer();

    void Send(Mail mail);
    // Waits until every queued mail has been handled (tests, shutdown).
    void Drain();
    const std::filesystem::path& outbox() const { return outbox_; }

private:
    void Run();
    void Deliver(const Mail& mail);
    std::string Format(const Mail& mail) const;

    SmtpConfig smtp_;
    std::filesystem::path outbox_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Mail> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace rv::server
