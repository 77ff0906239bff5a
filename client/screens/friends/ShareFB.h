// The screenshot share of the results screen: the finished frame is written as "ShareImage.png" in the
// game's data folder and handed to the share chooser (on the desktop: saved in the pictures folder and
// opened in the picture viewer), and a notice says where it went. A long-lived object runs it, so that
// leaving the screen does not cut it short. Main thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class ShareFB : public Component {
public:
    static constexpr const char* FileName = "ShareImage.png";
    static constexpr const char* Subject = "Duz Azuru Vezevovoz";
    static constexpr const char* ChooserTitle = "Share Via";

    static inline ShareFB* instance = nullptr;
    ShareFB() : instanceSlot_(this, instance) {}

    // Shares a picture of the screen as it is at the end of this frame.
    static void Share();
    // Where the picture is written first.
    static std::string SharePath();
    // The copy that the last share made in the pictures folder ("" when it failed or none was made).
    static inline std::string LastShared;

private:
    Task ShareTask();
    ClassInstance<ShareFB> instanceSlot_;
};

}  // namespace rv
