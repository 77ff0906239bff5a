// Hands a file or an address to the desktop's default handler (xdg-open), as one argument and without a
// shell, so that no text of it can become a command. The handler's output is dropped. Main thread only.
#pragma once

#include <string>

namespace rv {

// Starts the handler for `target`; false (and a log line naming `who`) when it cannot be started. Handlers
// started before and finished since are waited for, so none is left behind as a zombie.
bool OpenWithDesktop(const std::string& target, const char* who);

}  // namespace rv
