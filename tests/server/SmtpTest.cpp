// Reminder mail through SMTP: a small SMTP listener on loopback takes the mail the server sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "server/TestServer.h"
#include "server/Mailer.h"

namespace rv::server::test {
namespace {

// Speaks just enough SMTP for one client at a time and keeps what it was given.
class SmtpSink {
public:
    // Port 0, left by the zeroed address, lets the kernel pick a free port, and getsockname()
    // reads it back into port_. The socket listens before the thread starts, so a client may
    // connect as soon as the constructor returns.
    SmtpSink() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown makes the blocked accept() fail, which is what ends Serve(). The join has to
    // come before the members go, because the thread uses them.
    ~SmtpSink() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    // Returns a copy under the lock, since the sink's thread may still be appending.
    std::string transcript() {
        std::lock_guard lock(mutex_);
        return transcript_;
    }

private:
    void Serve() {
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            Talk(c);
            ::close(c);
        }
    }
    void Say(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
    // Bytes after a line's CRLF stay in buf for the next pass, so commands may arrive split or
    // several at once.
    void Talk(int c) {
        Say(c, "220 sink ready\r\n");
        std::string buf;
        bool inData = false;
        char tmp[4096];
        for (;;) {
            size_t eol;
            while ((eol = buf.find("\r\n")) == std::string::npos) {
                ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
                if (n <= 0) return;
                buf.append(tmp, static_cast<size_t>(n));
            }
            std::string line = buf.substr(0, eol);
            buf.erase(0, eol + 2);
            {
                std::lock_guard lock(mutex_);
                // Commands and message lines are both kept, each with its CRLF turned into "\n",
                // so a test can search envelope and headers alike.
                transcript_ += line + "\n";
            }
            // Message lines get no answer until the lone "." that ends them; a reply to each would
            // put the client's later replies out of step.
            if (inData) {
                if (line == ".") {
                    inData = false;
                    Say(c, "250 queued\r\n");
                }
                continue;
            }
            std::string verb = line.substr(0, 4);
            if (verb == "EHLO" || verb == "HELO")
                Say(c, "250-sink\r\n250 8BITMIME\r\n");
            else if (verb == "DATA") {
                inData = true;
                Say(c, "354 go on\r\n");
            } else if (verb == "QUIT") {
                Say(c, "221 bye\r\n");
                return;
            } else
                Say(c, "250 ok\r\n");
        }
    }
    int fd_;
    uint16_t port_ = 0;
    // Started in the constructor's body, when the mutex and transcript declared below it already
    // exist.
    std::thread thread_;
    std::mutex mutex_;
    std::string transcript_;
};

class SmtpTest : public ServerTest {
protected:
    // SetUp() calls this before it creates the server; the sink, a member, is already listening by
    // then, so its port is known.
    void Configure(ServerConfig& c) override {
        c.smtp.url = "smtp://127.0.0.1:" + std::to_string(sink_.port());
        c.smtp.from = "Ruvak <game@ruvak.test>";
    }
    SmtpSink sink_;
};

TEST_P(SmtpTest, ReminderGoesOutBySmtpWhenConfigured) {
    SignUp("sid");
    ASSERT_EQ(http_->Get("/ApisList/forgotPassword?Email=sid%40example.com").R()["Error"], false);
    // The transcript is read just once, without waiting, so the mail has to be out first.
    server().mailer().Drain();
    std::string t = sink_.transcript();
    EXPECT_NE(t.find("MAIL FROM:<game@ruvak.test>"), std::string::npos) << t;
    EXPECT_NE(t.find("RCPT TO:<sid@example.com>"), std::string::npos) << t;
    EXPECT_NE(t.find("Subject: Reset your Ruvak password"), std::string::npos) << t;
    EXPECT_NE(t.find("/reset-password?token="), std::string::npos) << t;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "outbox"));  // nothing fell back to files
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SmtpTest, ::testing::Values("sqlite"), BackendName);

}  // namespace
}  // namespace rv::server::test
