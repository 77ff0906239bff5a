// Fuzz target: the WebSocket frame reader, fed the input in pieces of a size its first byte picks, as a
// socket might deliver them. Checks what the reader promises of every event.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/realtime/WsFrames.h"
#include "server/util/Text.h"

using namespace rv::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    constexpr size_t kMax = 300;
    size_t step = 1 + data[0] % 97;
    WsReader reader(kMax);
    std::string buf;
    bool failed = false;
    for (size_t pos = 1; pos < size && !failed; pos += step) {
        buf.append(reinterpret_cast<const char*>(data + pos), std::min(step, size - pos));
        for (;;) {
            size_t used = 0;
            WsEvent e = reader.Next(buf.data(), buf.size(), used);
            if (used > buf.size()) std::abort();
            using K = WsEvent::Kind;
            if (e.kind == K::Text && (e.text.size() > kMax || !IsValidUtf8(e.text))) std::abort();
            if (e.kind == K::Close && e.code != kWsNoStatus && !ValidCloseCode(e.code)) std::abort();
            if (e.kind == K::Close && !IsValidUtf8(e.text)) std::abort();
            if ((e.kind == K::Ping || e.kind == K::Pong) && e.text.size() > 125) std::abort();
            if (e.kind == K::Fail && e.code != 1002 && e.code != 1007) std::abort();
            buf.erase(0, used);
            if (e.kind == K::Fail) failed = true;
            if (e.kind == K::NeedMore || e.kind == K::Fail) break;
        }
    }
    return 0;
}
