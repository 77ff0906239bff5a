/*
 * Info and Error both end in Write, which stamps a line with the local time and passes it to
 * standard error, the log file and the sink, in that order. One mutex covers the outputs and their
 * settings, so lines from several threads do not interleave.
 */
#include "platform/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

namespace rv {
namespace {
std::mutex g_mutex;
std::ofstream g_file;
bool g_quiet = false;
// Atomic rather than guarded by g_mutex, so the check before each diagnostic line takes no lock.
std::atomic<bool> g_diagnostics{true};
Log::Sink g_sink;

std::string Stamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
    return buf;
}
}  // namespace

void Log::Info(std::string_view line) {
    Write(Level::Info, line);
}
void Log::Error(std::string_view line) {
    Write(Level::Error, line);
}

void Log::SetFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    if (g_file.is_open()) g_file.close();
    if (!path.empty()) g_file.open(path, std::ios::app);
}

void Log::SetQuiet(bool quiet) {
    std::lock_guard lock(g_mutex);
    g_quiet = quiet;
}

void Log::SetDiagnostics(bool on) {
    g_diagnostics = on;
}

bool Log::DiagnosticsEnabled() {
    return g_diagnostics;
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    // After the swap the parameter holds the previous sink, which the caller can put back later.
    std::swap(g_sink, sink);
    return sink;
}

void Log::Write(Level level, std::string_view line) {
    // Held while the sink runs too, and not recursive: a sink must not log or call SetSink itself.
    std::lock_guard lock(g_mutex);
    const char* tag = level == Level::Error ? "E" : "I";
    std::string stamp = Stamp();
    if (!g_quiet || level == Level::Error) {
        std::fprintf(stderr, "%s %s %.*s\n", stamp.c_str(), tag, int(line.size()), line.data());
    }
    if (g_file.is_open()) {
        g_file << stamp << ' ' << tag << ' ' << line << '\n';
        // Flushed per line so that the last lines survive a crash.
        g_file.flush();
    }
    if (g_sink) g_sink(level, line);
}

}  // namespace rv
