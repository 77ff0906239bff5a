// The browser: opens a web address with the desktop's default handler (xdg-open). Only http and https
// addresses are opened, and the address reaches the handler as one argument, without a shell, so that no
// text of it can become a command. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace rv {

class Browser {
public:
    // Whether `url` may be opened: http or https, a host, and no spaces or control characters.
    static bool IsOpenable(const std::string& url);
    // Opens `url`; false (and a log line) when it is not openable or the handler cannot be started.
    static bool Open(const std::string& url);
    // Tests replace the handler; none restores xdg-open. The replacement sees only openable addresses.
    static void SetHandler(std::function<bool(const std::string&)> handler);
};

}  // namespace rv
