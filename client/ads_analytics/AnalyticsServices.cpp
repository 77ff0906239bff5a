/*
 * Turns each analytics event into a JSON object stamped with the UTC time and appends it to a
 * local file. Both kinds of event end in WriteLine(), which checks the user's switch and the path
 * anew for each one. The switch and the uploader's offset sit in the stored preferences of the
 * live Application; without one the switch counts as on and cannot be changed.
 */
#include "ads_analytics/AnalyticsServices.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ads_analytics/EventUploader.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace rv {

namespace {
std::string UtcNow() {
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}
}  // namespace

bool AnalyticsServices::Enabled() {
    return !Application::instance || Application::instance->prefs().GetInt(EnabledKey, 1) != 0;
}

void AnalyticsServices::SetEnabled(bool on) {
    if (!Application::instance) return;
    Application::instance->prefs().SetInt(EnabledKey, on ? 1 : 0);
    if (on) return;
    // The user said no: what has not been sent is not kept either.
    std::string path = Path();
    if (!path.empty()) std::remove(path.c_str());
    // The offset counts bytes of the deleted file; left in place, it could make the uploader skip
    // the start of the next one.
    Application::instance->prefs().DeleteKey(EventUploader::OffsetKey);
    Log::Info("Analytics: switched off, pending events deleted");
}

std::string AnalyticsServices::Path() {
    if (!path_.empty()) return path_;
    if (Application::instance) return Application::instance->prefs().dir() + "/events.log";
    return {};
}

void AnalyticsServices::InitializeDesignEvents() {
    if (designInitialized_) return;
    designInitialized_ = true;
    Log::Infof("Analytics: design events go to ", Path());
}

void AnalyticsServices::DesignEvent(const std::string& name, float value) {
    nlohmann::json j{{"time", UtcNow()}, {"service", "design"}, {"name", name}, {"value", value}};
    WriteLine(j.dump());
}

void AnalyticsServices::CustomEvent(const std::string& name, const std::map<std::string, float>& parameters) {
    nlohmann::json j{{"time", UtcNow()}, {"service", "custom"}, {"name", name}, {"params", parameters}};
    WriteLine(j.dump());
}

void AnalyticsServices::WriteLine(const std::string& json) {
    if (!Enabled()) return;
    std::string path = Path();
    if (path.empty()) return;
    // Appended and closed at once: events are rare, and nothing is lost when the game is killed.
    std::ofstream out(path, std::ios::app);
    if (!out) {
        // Kept for the whole run, so a file that cannot be opened gives one error line, not one
        // per event.
        static bool reported = false;
        if (!reported) Log::Errorf("Analytics: cannot write ", path);
        reported = true;
        return;
    }
    // dump() without an indent escapes line breaks inside strings, so an event stays on one line,
    // as the uploader's line-by-line reading requires.
    out << json << '\n';
}

}  // namespace rv
