// The backend without a window: no input, no drawing, no sound; screenshots are drawn in software, so a
// headless run can still be looked at. Main thread only.
#pragma once

#include "platform/Audio.h"
#include "platform/Backend.h"

namespace rv {

class HeadlessBackend : public Backend {
public:
    bool HasWindow() const override { return false; }
    void PollEvents(std::vector<InputEvent>&) override {}
    void Present(World& world, bool force) override;
    void WaitEvents(int64_t timeoutUs) override;
    bool SaveScreenshot(World& world, const std::string& path, int width, int height) override;
    AudioDevice& Audio() override { return audio_; }
    Rect SafeArea() const override { return {0, 0, 1280, 720}; }
    uint64_t FramesDrawn() const override { return 0; }

private:
    SilentAudio audio_;
};

}  // namespace rv
