// Fuzz target: the room hub's frame readers and operations. Two connections are in room "r" of one hub;
// the input's lines are the frames of a third, which has said hello (and joined "r") when the first byte
// is odd. Every frame the hub sends anyone must be a JSON object with an "op".
#include <cstdint>
#include <memory>

#include "RecordingPeer.h"
#include "server/realtime/RoomHub.h"

using namespace rv::server;

namespace {

struct Member {
    std::shared_ptr<CheckingPeer> peer = std::make_shared<CheckingPeer>();
    std::unique_ptr<SessionHandler> handler;
};

Member Open(RoomHub& hub, int64_t user, bool join) {
    Member m;
    m.handler = hub.NewConnection(user);
    m.handler->OnOpen(m.peer);
    m.handler->OnFrame(R"({"op":"hello","v":1})");
    if (join) m.handler->OnFrame(R"({"op":"join_or_create","name":"r","seq":1})");
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto hub =
        RoomHub::Create(RealtimeConfig{}, nullptr, std::make_shared<FaultInjector>(FaultConfig{.seed = 1}));
    Member a = Open(*hub, 1, true), b = Open(*hub, 2, true);
    Member x;
    if (data[0] & 1) {
        x = Open(*hub, 3, data[0] & 2);
    } else {
        x.handler = hub->NewConnection(3);
        x.handler->OnOpen(x.peer);
    }
    ForEachLine(data + 1, size - 1, [&](std::string_view frame) {
        if (!x.peer->closed) x.handler->OnFrame(frame);
    });
    for (Member* m : {&x, &b, &a})
        m->handler->OnEnd({EndCause::ClientClosed, 1000, ""});
    return 0;
}
