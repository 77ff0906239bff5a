/*
 * Keeps preferences in a map of typed values that is loaded from JSON on construction and written
 * back by Save. The setters and deletions change only memory and mark the store dirty; Save does
 * nothing until that flag is set and clears it only after the new file is in place. A failed save
 * therefore leaves the store dirty, and the next call tries again.
 */
#include "platform/Prefs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Log.h"

namespace rv {
namespace fs = std::filesystem;
using nlohmann::json;

// An empty variable counts as unset. With neither variable usable the folder is relative to the
// working directory.
std::string Prefs::DefaultDir() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/ruvak";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/ruvak";
    return ".ruvak";
}

Prefs::Prefs(std::string dir) : dir_(dir.empty() ? DefaultDir() : std::move(dir)) {
    path_ = dir_ + "/prefs.json";
    Load();
}

// The result is dropped here, so a failure at this point shows only in the log.
Prefs::~Prefs() { Save(); }

void Prefs::Load() {
    std::ifstream in(path_);
    if (!in) return;  // first start
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        json j = json::parse(ss.str());
        if (!j.is_object()) throw std::runtime_error("not an object");
        for (auto& [key, entry] : j.items()) {
            // Each entry is an object such as {"type": "int", "value": 3}. The type is stored
            // because a JSON number alone does not tell which getter should find it.
            if (!entry.is_object() || !entry.contains("type") || !entry.contains("value"))
                throw std::runtime_error("bad entry '" + key + "'");
            const std::string type = entry["type"].get<std::string>();
            const json& v = entry["value"];
            if (type == "int")
                values_[key] = v.get<int>();
            else if (type == "float")
                values_[key] = v.get<float>();
            else if (type == "string")
                values_[key] = v.get<std::string>();
            else
                throw std::runtime_error("unknown type of '" + key + "'");
        }
    } catch (const std::exception& ex) {
        Log::Errorf("Preferences file ", path_, " is corrupt (", ex.what(), "); starting with defaults");
        // Entries read before the bad one are dropped as well, so a file is taken whole or not at
        // all.
        values_.clear();
        dirty_ = true;  // the next save replaces the corrupt file
    }
}

int Prefs::GetInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // A value stored under another type is not converted: GetInt on a float key returns the
    // default.
    if (auto* i = std::get_if<int>(&it->second)) return *i;
    return def;
}

float Prefs::GetFloat(const std::string& key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* f = std::get_if<float>(&it->second)) return *f;
    return def;
}

std::string Prefs::GetString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return def;
}

void Prefs::Set(const std::string& key, Value v) {
    auto it = values_.find(key);
    // Setting an equal value causes no write. The type is part of the comparison, so replacing int
    // 1 with float 1 does count as a change.
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
}

void Prefs::SetInt(const std::string& key, int v) { Set(key, v); }
void Prefs::SetFloat(const std::string& key, float v) { Set(key, v); }
void Prefs::SetString(const std::string& key, const std::string& v) { Set(key, v); }

void Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key)) dirty_ = true;
}

void Prefs::DeleteAll() {
    // Tested before clearing, since an already empty store has nothing to write.
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

bool Prefs::Save() {
    if (!dirty_) return true;
    json j = json::object();
    for (auto& [key, v] : values_) {
        if (auto* i = std::get_if<int>(&v))
            j[key] = {{"type", "int"}, {"value", *i}};
        else if (auto* f = std::get_if<float>(&v))
            j[key] = {{"type", "float"}, {"value", *f}};
        else
            j[key] = {{"type", "string"}, {"value", std::get<std::string>(v)}};
    }
    std::error_code ec;
    // The error is not checked here: if the folder is missing, opening the temporary file below
    // fails and reports it.
    fs::create_directories(dir_, ec);
    const std::string tmp = path_ + ".tmp";
    {
        // Created private: the store holds the session token.
        mode_t old = umask(077);
        // The mask applies to the whole process and matters only while the file is created, so it
        // is put back right after the open.
        std::ofstream out(tmp, std::ios::trunc);
        umask(old);
        if (!out) {
            Log::Errorf("Cannot write preferences to ", tmp);
            return false;
        }
        out << j.dump(2) << '\n';
        out.flush();
        // Checked after the flush, because a full disk may show up only when the buffered text is
        // written out. Returning here keeps the old file untouched.
        if (!out) {
            Log::Errorf("Cannot write preferences to ", tmp);
            return false;
        }
    }
    ::chmod(tmp.c_str(), 0600);
    // The stream was closed at the end of the block above, so the complete file is what takes the
    // old one's place.
    fs::rename(tmp, path_, ec);
    if (ec) {
        Log::Errorf("Cannot replace ", path_, ": ", ec.message());
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace rv
