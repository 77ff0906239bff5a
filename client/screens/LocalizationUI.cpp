/*
 * Looks up label texts by id in Global::LanguageData and writes them again when the current
 * language changes. LocalizationUI hides its label in Awake until Apply has run, while
 * LocalizationUiTextMesh composes its text in Awake already and turns escaped breaks into real
 * ones. Both remember the language they last applied, so Update does the lookup only after a
 * switch. The template readers at the end fill the fields after AddComponent has returned.
 */
#include "screens/LocalizationUI.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/WidgetReaders.h"
#include "services/Global.h"

namespace rv {

namespace {
// A value that is not a JSON string gives an empty string; calling get on it directly would throw.
std::string Str(const TemplateFields& f, const char* key) {
    const nlohmann::json& v = f.Raw(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

void ReplaceEscapedBreaks(std::string& s) {
    // Two characters become one, so the search goes on at p + 1, just behind the new line break.
    for (size_t p = s.find("\\n"); p != std::string::npos; p = s.find("\\n", p + 1))
        s.replace(p, 2, "\n");
}
}  // namespace

void LocalizationUI::Awake() {
    text = gameObject()->GetComponent<Label>();
    // Hidden until the first frame has put it in the current language, so no label flashes its id.
    if (text) text->SetEnabled(false);
}

// Also when shown: a panel that was hidden during a language switch shows the new texts from its first frame.
void LocalizationUI::OnEnable() {
    if (currentLanguage != Global::CurrentLanguage) Apply();
}

void LocalizationUI::Update() {
    if (currentLanguage != Global::CurrentLanguage) Apply();
}

void LocalizationUI::Apply() {
    // Recorded before the checks below, so an object without a label does not come back here every
    // frame.
    currentLanguage = Global::CurrentLanguage;
    if (!text) return;
    if (!tid.empty()) {
        // An unknown id leaves the label's text as it was.
        auto it = Global::LanguageData.find(tid);
        if (it != Global::LanguageData.end()) text->SetText(prefix + it->second + suffix);
    }
    // Outside the lookup on purpose: Awake hid the label, and it must appear even with an empty or
    // unknown id.
    text->SetEnabled(true);
    GameObject::MarkDirty();
}

void LocalizationUI::SetTid(const std::string& newTid, const std::string& newPrefix,
                            const std::string& newSuffix) {
    tid = newTid;
    prefix = newPrefix;
    suffix = newSuffix;
    // Called directly because the language has not changed, so Update would not notice the new id.
    Apply();
}

void LocalizationUiTextMesh::Awake() {
    text = gameObject()->GetComponent<Label>();
    if (!text) return;
    std::string s;
    // currentLanguage is not recorded here, so the first Update with a language set composes again
    // and picks up fields filled in after Awake.
    if (Compose(s)) text->SetText(s);
    text->SetEnabled(true);
}

// Returns false and leaves `out` untouched when the id has no text. Breaks are replaced after
// joining, so the prefix and suffix may carry them too.
bool LocalizationUiTextMesh::Compose(std::string& out) const {
    auto it = Global::LanguageData.find(tidAndroid);
    if (it == Global::LanguageData.end()) return false;
    out = prefix + it->second + suffix;
    ReplaceEscapedBreaks(out);
    return true;
}

void LocalizationUiTextMesh::Update() {
    if (currentLanguage == Global::CurrentLanguage) return;
    currentLanguage = Global::CurrentLanguage;
    if (!text) return;
    // A missing text is logged once per language switch, not every frame, since currentLanguage is
    // already up to date.
    if (!tidAndroid.empty()) {
        text->richText = true;
        std::string s;
        if (Compose(s))
            text->SetText(s);
        else
            Log::Errorf("No text for '", tidAndroid, "' in ", currentLanguage);
    }
    text->SetEnabled(true);
}

void RegisterLocalizationComponents() {
    Templates::RegisterComponent("LocalizationUI", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<LocalizationUI>();
        c->tid = Str(f, "tid");
        c->prefix = Str(f, "prefix");
        c->suffix = Str(f, "suffix");
        return c;
    });
    Templates::RegisterComponent("LocalizationUiTextMesh",
                                 [](GameObject* o, const TemplateFields& f) -> Component* {
                                     auto* c = o->AddComponent<LocalizationUiTextMesh>();
                                     c->tidAndroid = Str(f, "tid");
                                     c->tidIos = Str(f, "tidIos");
                                     c->prefix = Str(f, "prefix");
                                     c->suffix = Str(f, "suffix");
                                     return c;
                                 });
    // A label with a text id keeps to the current language.
    Templates::RegisterWidget("label", [](GameObject* o, const TemplateFields& f) -> std::function<void()> {
        ReadLabel(o, f);
        // Only the id is read, so prefix and suffix stay empty here.
        if (f.Has("tid")) o->AddComponent<LocalizationUI>()->tid = Str(f, "tid");
        return nullptr;
    });
}

}  // namespace rv
