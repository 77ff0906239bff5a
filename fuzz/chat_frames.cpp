// Fuzz target: the chat hub's frame readers and operations. One connection has subscribed to channel "c";
// the input's lines are the frames of a second, which has said hello first when the first byte is odd.
#include <cstdint>
#include <memory>

#include "RecordingPeer.h"
#include "server/chat/ChatHub.h"

using namespace rv::server;

namespace {

constexpr const char* kHello =
    R"({"op":"hello","v":1,"app":"0c6b7a52-1f0e-4d0b-9d57-4a1f2f1d2e3c","appVersion":"1.0","user":")";

struct Member {
    std::shared_ptr<CheckingPeer> peer = std::make_shared<CheckingPeer>();
    std::unique_ptr<SessionHandler> handler;
};

Member Open(ChatHub& hub, int64_t user, bool hello) {
    Member m;
    m.handler = hub.NewConnection(user);
    m.handler->OnOpen(m.peer);
    if (hello) m.handler->OnFrame(std::string(kHello) + std::to_string(user) + "\"}");
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto hub = ChatHub::Create(ChatConfig{}, nullptr);
    Member a = Open(*hub, 1, true);
    a.handler->OnFrame(R"({"op":"subscribe","channel":"c","seq":1})");
    Member x = Open(*hub, 2, data[0] & 1);
    ForEachLine(data + 1, size - 1, [&](std::string_view frame) {
        if (!x.peer->closed) x.handler->OnFrame(frame);
    });
    for (Member* m : {&x, &a})
        m->handler->OnEnd({EndCause::ClientClosed, 1000, ""});
    return 0;
}
