/*
 * Hands a web address to the installed handler, or to the desktop when there is none, once
 * IsOpenable accepts it.
 */
#include "platform/Browser.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/DesktopOpen.h"
#include "platform/Log.h"

namespace rv {

namespace {
std::function<bool(const std::string&)>& OpenHandler() {
    static std::function<bool(const std::string&)> h;
    return h;
}
}  // namespace

bool Browser::IsOpenable(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    size_t hostAt;
    if (lower.rfind("https://", 0) == 0)
        hostAt = 8;
    else if (lower.rfind("http://", 0) == 0)
        hostAt = 7;
    else
        return false;
    if (url.size() <= hostAt || url[hostAt] == '/') return false;
    // Read as unsigned, UTF-8 bytes from 0x80 up pass; as negative values they would be refused.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

void Browser::SetHandler(std::function<bool(const std::string&)> handler) {
    OpenHandler() = std::move(handler);
}

bool Browser::Open(const std::string& url) {
    if (!IsOpenable(url)) {
        Log::Errorf("Browser: not an http or https address, not opened");
        return false;
    }
    if (OpenHandler()) return OpenHandler()(url);
    return OpenWithDesktop(url, "Browser");
}



}  // namespace rv
