// Sends the analytics events of the local events file to the game's server in batches, while a user is
// signed in and analytics is switched on: every half minute, from where the last accepted batch ended (kept
// in the stored preferences, so a restart neither loses nor repeats events). A failed upload is tried again
// later, waiting longer each time; a batch the server refuses as malformed is dropped, since it would be
// refused forever. One long-lived instance. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class EventUploader : public Component {
public:
    static inline EventUploader* Instance = nullptr;
    // The stored preference: how many bytes of the events file the server has taken.
    static constexpr const char* OffsetKey = "AnalyticsUploadedBytes";
    static constexpr double kInterval = 30;
    static constexpr double kMaxBackoff = 300;
    static constexpr int kMaxBatch = 100;
    // Once everything is sent, a file larger than this starts again empty.
    static constexpr int64_t kKeepBytes = 256 * 1024;

    EventUploader() : instanceSlot_(this, Instance) {}
    void Start() override;

    // Sends one batch of what is waiting, if anything is and the upload may run now.
    Task SendBatch();
    int batchesSent() const { return batchesSent_; }

private:
    Task Loop();
    static int64_t Offset();
    static void SetOffset(int64_t offset);
    double wait_ = kInterval;
    int batchesSent_ = 0;
    ClassInstance<EventUploader> instanceSlot_;
};

}  // namespace rv
