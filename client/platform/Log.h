// The engine's diagnostic log: informational and error lines to standard error and to a log file.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace rv {

// Thread-safe; any thread may log.
class Log {
public:
    enum class Level { Info, Error };

    static void Info(std::string_view line);
    static void Error(std::string_view line);

    // Opens (appends to) a log file beside standard error. An empty path closes it.
    static void SetFile(const std::string& path);
    // Lines below this level are not written to standard error (the file gets everything).
    static void SetQuiet(bool quiet);
    // The game's detailed diagnostic lines (Diagf) are written only while diagnostics are on, as they are
    // unless turned off: the simulator turns them off, because formatting them costs more than its games.
    static void SetDiagnostics(bool on);
    static bool DiagnosticsEnabled();
    // Tests observe log lines through a sink; returns the previous one.
    using Sink = std::function<void(Level, std::string_view)>;
    static Sink SetSink(Sink sink);

    // Builds a line from any streamable parts: Log::Infof("InitDeck ", name, " ", pos).
    template <class... A>
    static void Infof(const A&... parts) {
        Info(Join(parts...));
    }
    template <class... A>
    static void Errorf(const A&... parts) {
        Error(Join(parts...));
    }
    // An informational diagnostic line, formatted only while diagnostics are on.
    template <class... A>
    static void Diagf(const A&... parts) {
        if (DiagnosticsEnabled()) Info(Join(parts...));
    }

private:
    template <class... A>
    static std::string Join(const A&... parts) {
        std::ostringstream os;
        (os << ... << parts);
        return os.str();
    }
    static void Write(Level level, std::string_view line);
};

}  // namespace rv
