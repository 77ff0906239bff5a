// Screen templates: JSON files under screens/ in the asset folder, found by name, parsed once, and
// instantiated into objects with their widgets. Main thread only.
//
// A template is {"class": "LoginUI", "root": NODE}. A NODE describes one object:
//   "name", "active" (true), "anchor" (a preset: "center", "stretch", "top", "bottom", "left", "right",
//   "top-left", "top-right", "bottom-left", "bottom-right", "top-stretch", "bottom-stretch",
//   "left-stretch", "right-stretch", "center-stretch-h", "center-stretch-v") or "anchorMin"/"anchorMax",
//   "pivot", "pos" (anchoredPosition), "size" (sizeDelta), "scale",
//   widgets: "image", "label", "button", "toggle", "input", "scroll", "mask", "layout", "fitter",
//   "layoutElement", "canvasGroup", further components in "components": [{"type": "AlphaTween", ...}],
//   and "children": [NODE, ...].
// Widget kinds, component types and screen classes are read through registries, so upper layers add their
// own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/ui/Graphic.h"

namespace rv {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One JSON value of a template (a node, a widget's object, a component's entry) as its reader sees it.
// Every key a reader asks for is marked, so that the keys no reader takes (a misspelt key, a key of another
// widget kind) are found.
class TemplateFields {
public:
    // `where` names the value in messages: "screens/Login.json: 'Title' label".
    TemplateFields(const nlohmann::json& value, std::string file, std::string where);

    bool Has(const char* key) const;
    // The key's value, or `def` when it is absent; a value of the wrong type throws.
    bool GetBool(const char* key, bool def) const;
    int GetInt(const char* key, int def) const;
    float GetFloat(const char* key, float def) const;
    std::string GetString(const char* key, const std::string& def) const;
    Vec2 GetVec(const char* key, Vec2 def) const;      // [x, y]
    Color GetColor(const char* key, Color def) const;  // "#RRGGBB" or "#RRGGBBAA"
    TextAnchor GetAlign(const char* key, TextAnchor def) const;
    // The key's raw value (marked as taken); null when absent.
    const nlohmann::json& Raw(const char* key) const;
    // The value itself (readers of widgets given as `true`, such as "mask").
    const nlohmann::json& value() const { return value_; }
    const std::string& file() const { return file_; }
    // Throws a TemplateError naming the file.
    [[noreturn]] void Fail(const std::string& what) const;
    // The keys of an object value that nobody asked for.
    std::vector<std::string> Unread() const;
    const std::string& where() const { return where_; }

private:
    const nlohmann::json& value_;
    std::string file_, where_;
    mutable std::set<std::string> read_;
};

class Templates {
public:
    // Makes the component of a template's "components" entry (or the screen class of "class") on `o`.
    using ComponentFactory = std::function<Component*(GameObject*, const TemplateFields&)>;
    // Reads one widget kind of a node ("image": {...}) onto its object. It may return a step that runs once
    // the whole tree is built (a widget that refers to a child by name).
    using WidgetReader = std::function<std::function<void()>(GameObject*, const TemplateFields&)>;

    // Registers a component type that templates may name ("components": [{"type": name, ...}]) and, for
    // screen classes, as the template's "class".
    static void RegisterComponent(const std::string& type, ComponentFactory f);
    static bool HasComponent(const std::string& type);
    // Registers the reader of the widget kind `key`. Readers run in the order of registration; registering
    // a kind again replaces its reader in its place (an upper layer's label with a text id).
    static void RegisterWidget(const std::string& key, WidgetReader reader);

    // Builds the template `name` (screens/<name>.json) under `parent`. The new tree is inactive while it is
    // built; it is activated at the end unless its root says "active": false. Throws TemplateError naming
    // the file when it is missing or malformed, or names an unknown component type.
    static GameObject* Instantiate(const std::string& name, GameObject* parent);
    // Builds a node given as JSON text (tests and small code-made screens).
    static GameObject* InstantiateJson(const std::string& json, GameObject* parent, const std::string& what);
    // Parses and checks the template without building it (throws like Instantiate).
    static void Check(const std::string& name);
    // The names of every template in the asset folder.
    static std::vector<std::string> List();
    static void ClearCache();

    // What the code and the templates disagree on: a name that code asks a template for and the template
    // lacks (FindNamed, FindWidget), a template key that no reader takes. Each is logged as an error; while
    // recording, each is also kept, so that a test can open every screen and list them all.
    static void ReportMismatch(const std::string& what);
    static void RecordMismatches(bool on);
    static std::vector<std::string> TakeMismatches();

private:
    struct Build;
    static const nlohmann::json& Load(const std::string& name);
    static GameObject* BuildNode(const nlohmann::json& node, GameObject* parent, Build& build, bool isRoot,
                                 bool& active);
    static void Finish(Build& build);
};

// The descendant of `root` that code binds to: "Name" is found depth first, "A/B/C" is a path below `root`.
// A name the tree lacks is reported as a mismatch and gives none.
GameObject* FindNamed(GameObject* root, const std::string& name);
// The component T of that descendant; a missing object or component is reported and gives none.
template <class T>
T* FindWidget(GameObject* root, const std::string& name) {
    GameObject* o = nullptr;
    if (root) o = name.find('/') == std::string::npos ? root->FindDeep(name) : root->Find(name);
    T* c = o ? o->GetComponent<T>() : nullptr;
    if (!c)
        Templates::ReportMismatch("'" + (root ? root->name() : std::string("?")) + "': no widget '" + name +
                                  "'" + (o ? " of the kind asked for" : ""));
    return c;
}

}  // namespace rv
