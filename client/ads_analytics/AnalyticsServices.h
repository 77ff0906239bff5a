// The two analytics services the game reports to: design events (a name and a value) and custom events (a
// name and named values). No analytics provider exists for the desktop build: these services write every
// event as one JSON line to a file in the user's config folder ("events.log"), from where EventUploader
// sends them in batches to the game's server. With the user's analytics switch off nothing is written,
// and what was waiting is deleted. Main thread only.
#pragma once

#include <map>
#include <string>

namespace rv {

class AnalyticsServices {
public:
    // The stored preference of the switch: 1 on (the default), 0 off.
    static constexpr const char* EnabledKey = "AnalyticsEnabled";
    static bool Enabled();
    // Turning it off deletes the events not sent yet.
    static void SetEnabled(bool on);

    // The design-event service is initialised once per run; events sent before that are still written.
    static void InitializeDesignEvents();
    static bool DesignEventsInitialized() { return designInitialized_; }
    static void DesignEvent(const std::string& name, float value);
    static void CustomEvent(const std::string& name, const std::map<std::string, float>& parameters);

    // The events file: "events.log" beside the stored preferences, unless set (tests).
    static std::string Path();
    static void SetPath(std::string path) { path_ = std::move(path); }

private:
    static void WriteLine(const std::string& json);
    static inline bool designInitialized_ = false;
    static inline std::string path_;
};

}  // namespace rv
