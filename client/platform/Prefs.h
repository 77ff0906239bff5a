// Stored preferences: typed keys (int, float, string) in a file of the user's config folder.
//
// The file is written atomically (a temporary file renamed over the old one) at the end of a frame in which
// something changed, and when the store is destroyed. It is readable by the user only, because it also holds
// the session token. A corrupt file is reported once in the log and replaced; it never stops the game.
// Main thread only.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace rv {

class Prefs {
public:
    // `dir` empty: $XDG_CONFIG_HOME/ruvak, or ~/.config/ruvak.
    explicit Prefs(std::string dir = {});
    ~Prefs();

    static std::string DefaultDir();
    const std::string& dir() const { return dir_; }
    const std::string& path() const { return path_; }

    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = {}) const;
    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }

    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes the file now if anything changed; false (and a log line) when it cannot be written.
    bool Save();
    bool dirty() const { return dirty_; }

private:
    using Value = std::variant<int, float, std::string>;
    void Load();
    void Set(const std::string& key, Value v);

    std::string dir_;
    std::string path_;
    std::map<std::string, Value> values_;
    bool dirty_ = false;
};

}  // namespace rv
