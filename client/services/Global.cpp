#include "services/Global.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"

namespace rv {

namespace {
Prefs* StoredPrefs() { return Application::instance ? &Application::instance->prefs() : nullptr; }
}  // namespace

Global::Global() : instanceSlot_(this, Instance) {}

void Global::LoadLanguage(const std::string& name) {
    LanguageData.clear();
    const std::string resource = "Files/Languages/" + name;
    if (auto text = Resources::ReadText(resource, {".txt", ""}))
        LanguageData = ParseLanguageFile(*text, resource);
    else
        Log::Errorf("Language file ", resource, " not found");
    CurrentLanguage = name;
    if (Prefs* p = StoredPrefs()) p->SetString("CurrentLanguage", name);
    // Without a text for it (no file yet) the built-in English message is better than the bare id.
    if (HasText("TID_FailedToConnect")) ConnectionFailedText = LanguageData["TID_FailedToConnect"];
}

std::string Global::Text(const std::string& tid) {
    auto it = LanguageData.find(tid);
    return it == LanguageData.end() ? tid : it->second;
}

void Global::ReadStoredSettings() {
    Prefs* p = StoredPrefs();
    if (!p) return;
    MusicValue = p->GetFloat("MusicValue", 1);
    SoundValue = p->GetFloat("SoundValue", 1);
    CurrentLanguage = p->GetString("CurrentLanguage", "English");
}

}  // namespace rv
