// The game-wide state object: settings from the server, the device identifier, the volumes and the loaded
// language table. One instance lives from the start scene to the end of the process. Main thread only.
#pragma once

#include <map>
#include <string>

#include "platform/GameObject.h"
#include "services/Language.h"

namespace rv {

class Global : public Component {
public:
    // The live instance (set when created, cleared when destroyed).
    static inline Global* Instance = nullptr;

    // The application's version; the sign-in screen shows "v" + Version + "." + Build.
    static inline std::string Version = "2.3.7";
    static inline int Build = 119;

    // Filled by the server's settings reply at start-up.
    static inline int MinimalRequirementBuild = 0;
    static inline std::string BuildURL;
    static inline int Timeout = 45;
    static inline int AutoKickTimeout = 45;
    static inline bool EffectEnabled = false;
    static inline float PercentOfGoldCard = 0.5f;

    // Volumes (0 or 1), kept in the stored preferences under the same names.
    static inline float MusicValue = 1;
    static inline float SoundValue = 1;

    // The loaded language table and its name.
    static inline LanguageTable LanguageData;
    static inline std::string CurrentLanguage = "English";
    // The connection message; replaced by the text of "TID_FailedToConnect" whenever a language loads.
    static inline std::string ConnectionFailedText =
        "Failed to connect to server. Please check your connection and try again.";

    // Replaces the language table with the file "Files/Languages/<name>" (an empty table when there is no
    // such file), remembers the choice in the stored preferences and refreshes ConnectionFailedText.
    static void LoadLanguage(const std::string& name);
    // The text of `tid` in the loaded language; the id itself when the table lacks it, so that a missing
    // line shows up on screen as its id instead of an empty label.
    static std::string Text(const std::string& tid);
    // Whether the loaded table has `tid`.
    static bool HasText(const std::string& tid) { return LanguageData.count(tid) > 0; }

    // Reads the volumes and the language from the stored preferences (default 1, 1, "English").
    static void ReadStoredSettings();

    Global();

private:
    ClassInstance<Global> instanceSlot_;
};

}  // namespace rv
