// Plain log lines on standard error, shared by every server thread.
#pragma once

#include <string_view>

namespace rv::server {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

// Lines below this level are dropped; tests raise it to keep their output short.
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();
bool ParseLogLevel(std::string_view text, LogLevel& out);

// Never pass a password, a token or a key: callers log identifiers, not secrets.
void Log(LogLevel level, std::string_view line);

inline void LogInfo(std::string_view line) {
    Log(LogLevel::Info, line);
}
inline void LogWarn(std::string_view line) {
    Log(LogLevel::Warn, line);
}
inline void LogError(std::string_view line) {
    Log(LogLevel::Error, line);
}

}  // namespace rv::server
