/*
 * Formats log lines with a UTC time and a level and writes them to standard error. The level is
 * atomic, so threads can read it without the lock, which guards only the output.
 */
#include "server/util/Log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace rv::server {
namespace {
std::atomic<int> gLevel{static_cast<int>(LogLevel::Info)};
std::mutex gMutex;
const char* Name(LogLevel l) {
    switch (l) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warn:
            return "warn";
        case LogLevel::Error:
            return "error";
        default:
            return "off";
    }
}
}  // namespace

void SetLogLevel(LogLevel level) {
    gLevel = static_cast<int>(level);
}
LogLevel GetLogLevel() {
    return static_cast<LogLevel>(gLevel.load());
}

bool ParseLogLevel(std::string_view text, LogLevel& out) {
    // Relies on the levels being numbered from 0 without gaps. The match is exact, so "warn" is
    // accepted and "WARN" is not; out stays untouched on failure.
    for (int i = 0; i <= static_cast<int>(LogLevel::Off); ++i) {
        if (text == Name(static_cast<LogLevel>(i))) {
            out = static_cast<LogLevel>(i);
            return true;
        }
    }
    return false;
}

void Log(LogLevel level, std::string_view line) {
    // With the level at Off (4), Error (3) and everything below it is dropped.
    if (static_cast<int>(level) < gLevel.load()) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out;
    out.reserve(line.size() + 48);
    out += stamp;
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03dZ ", ms);
    out += frac;
    out += Name(level);
    out += ' ';
    out += line;
    out += '\n';
    // The line is complete before the lock is taken and goes out in one call, so lines of
    // different threads don't mix.
    std::lock_guard lock(gMutex);
    std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace rv::server
