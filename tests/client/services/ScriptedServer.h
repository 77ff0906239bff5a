// A small HTTP/1.1 server on an ephemeral loopback port whose answers a test scripts: it records every
// request and answers each with what the handler returns. The services tests use it for replies that the
// real game server never gives on purpose (error statuses, empty bodies, malformed JSON, dropped
// connections); everything else is tested against the real server in tests/e2e.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rv::test {

// Decodes the percent-escapes of a URL-encoded value the way a server does ('+' is a space).
inline std::string UrlDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            // Both characters after the percent sign exist here. In "a%2Fb" i is 1, the digits are
            // "2F" and the character 47, a slash, is added. A percent sign with fewer than two
            // characters behind it is copied as it stands.
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The fields of a URL-encoded form body or query string.
inline std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // The last field has no ampersand after it, so end becomes the size and pos moves past it. For
    // "a=1&b=2", of size 7, the fields start at 0 and 4, then pos is 8 and the loop ends.
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        std::string kv = body.substr(pos, end - pos);
        size_t eq = kv.find('=');
        // Splitting comes before decoding, so an escaped '=' or '&' inside a value is not taken
        // for a separator. A piece without '=' is skipped, and a repeated name keeps its later
        // value.
        if (eq != std::string::npos) out[UrlDecode(kv.substr(0, eq))] = UrlDecode(kv.substr(eq + 1));
        pos = end + 1;
    }
    return out;
}

struct RecordedRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The name must be given in lower case, as the map holds it. An absent header reads as an
    // empty string.
    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
    // Without a query, find gives npos and substr keeps the whole target.
    std::string Path() const { return target.substr(0, target.find('?')); }
};

// The defaults make a successful answer with an empty JSON object, so a test names only what
// differs. Tests fill the fields by position, as in {200, "", "text/plain", true}, so their order
// must stay.
struct ScriptedReply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    bool dropConnection = false;  // close without answering
};

// Accepts and answers on one thread of its own, one connection at a time and one request per
// connection, while the test's thread sets the handler and reads the records. Both threads touch
// handler_ and requests_, so mutex_ guards these two, and the accessors hand out copies rather
// than references.
class ScriptedServer {
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    explicit ScriptedServer(Handler handler = {}) : handler_(std::move(handler)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so servers running side by side do not collide.
        // The number it picked is read back below.
        a.sin_port = 0;
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Loop polls listen_ as soon as it runs.
        thread_ = std::thread([this] { Loop(); });
    }
    // The thread is told to stop and joined before the socket is closed, so Loop never polls a
    // descriptor that is already closed. A handler still at work is waited for.
    ~ScriptedServer() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }

    int port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Applies from the next request on; one already being answered keeps the copy that Serve took.
    void SetHandler(Handler h) {
        std::lock_guard l(mutex_);
        handler_ = std::move(h);
    }
    // Every request from now on gets this reply.
    void ReplyWith(ScriptedReply r) {
        SetHandler([r](const RecordedRequest&) { return r; });
    }
    std::vector<RecordedRequest> Requests() const {
        std::lock_guard l(mutex_);
        return requests_;
    }
    size_t Count() const {
        std::lock_guard l(mutex_);
        return requests_.size();
    }
    // Gives an empty request when none has come yet.
    RecordedRequest Last() const {
        std::lock_guard l(mutex_);
        return requests_.empty() ? RecordedRequest{} : requests_.back();
    }

private:
    void Loop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            // The 50 ms limit bounds how long an idle loop takes to notice stop_.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            Serve(c);
            ::close(c);
        }
    }

    // Appends what has arrived, up to 8192 bytes a call. Five seconds of silence, an error or a
    // closed connection gives false, and Serve then gives up on the request without recording it.
    static bool ReadMore(int fd, std::string& buf) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf.append(tmp, size_t(n));
        return true;
    }

    void Serve(int fd) {
        std::string buf;
        // The head may arrive in pieces, so reading goes on until its closing blank line is there.
        // Bytes behind that line already belong to the body.
        size_t headerEnd;
        while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(fd, buf)) return;
        RecordedRequest rq;
        std::string head = buf.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        // The first and last spaces enclose the target. In "GET /a?b=1 HTTP/1.1" they are at 3 and
        // 10, so the target is the 10 - 3 - 1 = 6 characters from position 4.
        size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        rq.method = first.substr(0, sp1);
        rq.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char ch) { return std::tolower(ch); });
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ')
                    value.erase(0, 1);
                rq.headers[name] = value;
            }
            pos = e + 2;
        }
        // Without a Content-Length the body counts as empty.
        size_t length = rq.headers.count("content-length") ? std::stoul(rq.headers["content-length"]) : 0;
        std::string body = buf.substr(headerEnd + 4);
        while (body.size() < length)
            if (!ReadMore(fd, body)) return;
        rq.body = body.substr(0, length);

        Handler handler;
        {
            std::lock_guard l(mutex_);
            // Recorded before the handler runs, so a request shows up even if its answer is held
            // back or its connection dropped.
            requests_.push_back(rq);
            handler = handler_;
        }
        // Outside the lock: a handler may hold its answer back while the test looks at the requests.
        ScriptedReply reply = handler ? handler(rq) : ScriptedReply{};
        if (reply.dropConnection) return;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                          " Scripted\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        while (sent < out.size()) {
            // One send may take only part of the data, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a client that has left into an error return instead of a SIGPIPE
            // that would end the test process.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }

    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
    int listen_ = -1;
    int port_ = 0;
    // Atomic because the destructor sets it while Loop reads it on the other thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace rv::test
