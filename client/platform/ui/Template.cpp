/*
 * Turns JSON screen descriptions into trees of game objects. Load parses a file once into a cache;
 * BuildNode then walks its nodes, handing each known key to a registered widget reader or
 * component factory through a TemplateFields, which notes the keys asked for. Steps that readers
 * return are collected in a Build and run by Finish once the tree exists, after which keys nobody
 * asked for are reported. Readers, factories, parsed files and mismatches sit in function-local
 * statics shared by the whole program, so a type must be registered before a template naming it is
 * built.
 */
#include "platform/ui/Template.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/WidgetReaders.h"

namespace rv {
using nlohmann::json;

namespace {

struct Registry {
    std::map<std::string, Templates::ComponentFactory> components;
    std::vector<std::pair<std::string, Templates::WidgetReader>> widgets;  // in reading order
};
Registry& Reg() {
    static Registry r{{}, EngineWidgetReaders()};
    return r;
}
// Map nodes do not move on insertion, so references handed out by Load stay good while more
// templates are added.
std::map<std::string, json>& Cache() {
    static std::map<std::string, json> c;
    return c;
}
struct MismatchLog {
    bool recording = false;
    std::vector<std::string> seen;
};
MismatchLog& Mismatches() {
    static MismatchLog m;
    return m;
}

[[noreturn]] void Fail(const std::string& file, const std::string& what) {
    throw TemplateError("screen template " + file + ": " + what);
}

// Copies a preset's anchors and pivot into the rectangle; y runs upwards, so "top" pins to y = 1.
// An unknown name throws.
void ApplyAnchor(RectTransform& r, const std::string& preset, const TemplateFields& f) {
    struct P {
        const char* name;
        Vec2 min, max, pivot;
    };
    static const P presets[] = {
        {"center", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}},
        {"stretch", {0, 0}, {1, 1}, {.5f, .5f}},
        {"top", {.5f, 1}, {.5f, 1}, {.5f, 1}},
        {"bottom", {.5f, 0}, {.5f, 0}, {.5f, 0}},
        {"left", {0, .5f}, {0, .5f}, {0, .5f}},
        {"right", {1, .5f}, {1, .5f}, {1, .5f}},
        {"top-left", {0, 1}, {0, 1}, {0, 1}},
        {"top-right", {1, 1}, {1, 1}, {1, 1}},
        {"bottom-left", {0, 0}, {0, 0}, {0, 0}},
        {"bottom-right", {1, 0}, {1, 0}, {1, 0}},
        {"top-stretch", {0, 1}, {1, 1}, {.5f, 1}},
        {"bottom-stretch", {0, 0}, {1, 0}, {.5f, 0}},
        {"left-stretch", {0, 0}, {0, 1}, {0, .5f}},
        {"right-stretch", {1, 0}, {1, 1}, {1, .5f}},
        {"center-stretch-h", {0, .5f}, {1, .5f}, {.5f, .5f}},
        {"center-stretch-v", {.5f, 0}, {.5f, 1}, {.5f, .5f}},
    };
    for (auto& p : presets) {
        if (preset == p.name) {
            r.anchorMin = p.min;
            r.anchorMax = p.max;
            r.pivot = p.pivot;
            return;
        }
    }
    f.Fail("unknown anchor '" + preset + "'");
}

void ReadRect(RectTransform& r, const TemplateFields& f) {
    // The preset goes first so that explicit anchorMin, anchorMax or pivot keys can override parts
    // of it.
    if (f.Has("anchor")) ApplyAnchor(r, f.GetString("anchor", ""), f);
    r.anchorMin = f.GetVec("anchorMin", r.anchorMin);
    r.anchorMax = f.GetVec("anchorMax", r.anchorMax);
    r.pivot = f.GetVec("pivot", r.pivot);
    r.anchoredPosition = f.GetVec("pos", {0, 0});
    // Anchors that differ on either axis change the default size: "top-stretch" has x from 0 to 1
    // and gets {0, 0}, while "center" has equal anchors and gets {100, 100}.
    bool stretched = r.anchorMin.x != r.anchorMax.x || r.anchorMin.y != r.anchorMax.y;
    r.sizeDelta = f.GetVec("size", stretched ? Vec2{0, 0} : Vec2{100, 100});
    r.localScale = f.GetVec("scale", {1, 1});
}

const json& EmptyObject() {
    static const json empty = json::object();
    return empty;
}

}  // namespace

// ---- TemplateFields ----------------------------------------------------------------------------------

TemplateFields::TemplateFields(const json& value, std::string file, std::string where)
    : value_(value), file_(std::move(file)), where_(std::move(where)) {}

// Marks the key as read even when it is absent, and guards the lookups below: indexing a const
// json object with a missing key is undefined behaviour.
bool TemplateFields::Has(const char* key) const {
    read_.insert(key);
    return value_.is_object() && value_.contains(key);
}

// A value of another type makes get throw json::exception, which Instantiate and InstantiateJson
// turn into a TemplateError naming the template; a missing key quietly gives the default.
bool TemplateFields::GetBool(const char* key, bool def) const {
    return Has(key) ? value_[key].get<bool>() : def;
}
// A whole number that fits an int; a fraction or a huge value is an error, not a conversion.
int TemplateFields::GetInt(const char* key, int def) const {
    if (!Has(key)) return def;
    const json& v = value_[key];
    // Unsigned values are compared as uint64_t, because 18446744073709551615 read as int64_t would
    // become -1 and pass. 2147483647 is accepted; 2147483648 and 2.0 are refused.
    bool ok = v.is_number_integer() &&
              (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                                      : v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                            v.get<int64_t>() <= std::numeric_limits<int>::max());
    if (!ok) Fail(std::string("'") + key + "' must be a whole number");
    return int(v.get<int64_t>());
}
float TemplateFields::GetFloat(const char* key, float def) const {
    return Has(key) ? value_[key].get<float>() : def;
}
std::string TemplateFields::GetString(const char* key, const std::string& def) const {
    return Has(key) ? value_[key].get<std::string>() : def;
}

Vec2 TemplateFields::GetVec(const char* key, Vec2 def) const {
    if (!Has(key)) return def;
    const json& v = value_[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        Fail(std::string("'") + key + "' must be [x, y]");
    return {v[0].get<float>(), v[1].get<float>()};
}

Color TemplateFields::GetColor(const char* key, Color def) const {
    if (!Has(key)) return def;
    Color c;
    if (!value_[key].is_string() || !Color::Parse(value_[key].get<std::string>().c_str(), c))
        Fail(std::string("'") + key + "' must be \"#RRGGBB\" or \"#RRGGBBAA\"");
    return c;
}

TextAnchor TemplateFields::GetAlign(const char* key, TextAnchor def) const {
    if (!Has(key)) return def;
    static const std::pair<const char*, TextAnchor> names[] = {
        {"upper-left", TextAnchor::UpperLeft},
        {"upper-center", TextAnchor::UpperCenter},
        {"upper-right", TextAnchor::UpperRight},
        {"middle-left", TextAnchor::MiddleLeft},
        {"middle-center", TextAnchor::MiddleCenter},
        {"middle-right", TextAnchor::MiddleRight},
        {"lower-left", TextAnchor::LowerLeft},
        {"lower-center", TextAnchor::LowerCenter},
        {"lower-right", TextAnchor::LowerRight},
        {"center", TextAnchor::MiddleCenter},
        {"left", TextAnchor::MiddleLeft},
        {"right", TextAnchor::MiddleRight},
    };
    std::string s = value_[key].get<std::string>();
    for (auto& [n, a] : names)
        if (s == n) return a;
    Fail("unknown alignment '" + s + "'");
}

const json& TemplateFields::Raw(const char* key) const {
    static const json none;
    return Has(key) ? value_[key] : none;
}

void TemplateFields::Fail(const std::string& what) const {
    rv::Fail(file_, what);
}

// Looks at this object's own keys. A nested object counts as one key here, and its contents are
// checked through a TemplateFields of their own; a value that is not an object has no keys to
// check.
std::vector<std::string> TemplateFields::Unread() const {
    std::vector<std::string> out;
    if (!value_.is_object()) return out;
    for (auto& [key, v] : value_.items())
        if (!read_.count(key)) out.push_back(key);
    return out;
}

// ---- Templates ---------------------------------------------------------------------------------------

// One instantiation: every value read (checked at the end for keys nobody took) and the steps that wait
// for the whole tree.
struct Templates::Build {
    std::string file;
    // A deque because BuildNode and Instantiate hold references to elements while adding more; a
    // vector would move them when it grows.
    std::deque<TemplateFields> fields;
    std::vector<std::function<void()>> steps;  // children's before their parent's
};

void Templates::RegisterComponent(const std::string& type, ComponentFactory f) {
    Reg().components[type] = std::move(f);
}
bool Templates::HasComponent(const std::string& type) {
    return Reg().components.count(type) > 0;
}

// Registering a key again replaces its reader in place, so its turn in the reading order stays the
// same; a new key is read last.
void Templates::RegisterWidget(const std::string& key, WidgetReader reader) {
    auto& widgets = Reg().widgets;
    auto it = std::find_if(widgets.begin(), widgets.end(), [&](auto& w) { return w.first == key; });
    if (it != widgets.end())
        it->second = std::move(reader);
    else
        widgets.emplace_back(key, std::move(reader));
}

void Templates::ClearCache() {
    Cache().clear();
}

void Templates::ReportMismatch(const std::string& what) {
    Log::Error(what);
    if (Mismatches().recording) Mismatches().seen.push_back(what);
}
void Templates::RecordMismatches(bool on) {
    Mismatches().recording = on;
}
std::vector<std::string> Templates::TakeMismatches() {
    return std::exchange(Mismatches().seen, {});
}

// The result is cached only after parsing and the root check succeed, so a failed load is tried
// again on the next call. The reference lasts until ClearCache, which must therefore not run
// during a build.
const json& Templates::Load(const std::string& name) {
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string file = "screens/" + name + ".json";
    auto text = Resources::ReadText("screens/" + name, {".json"});
    if (!text) Fail(file, "not found under " + Resources::Root());
    json j;
    try {
        j = json::parse(*text);
    } catch (const json::exception& ex) {
        Fail(file, std::string("malformed JSON: ") + ex.what());
    }
    if (!j.is_object() || !j.contains("root") || !j["root"].is_object()) Fail(file, "no \"root\" object");
    return cache.emplace(name, std::move(j)).first->second;
}

// Throws TemplateError if the file is missing, malformed or without a root object. Nodes are not
// built, so an unknown component type or anchor comes to light only in Instantiate.
void Templates::Check(const std::string& name) {
    Load(name);
}

std::vector<std::string> Templates::List() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(Resources::Root() + "/screens", ec))
        if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
    // Only the game's own templates; test fixtures are not listed.
    std::sort(out.begin(), out.end());
    return out;
}

GameObject* Templates::Instantiate(const std::string& name, GameObject* parent) {
    const json& t = Load(name);
    Build build{"screens/" + name + ".json", {}, {}};
    const TemplateFields& top = build.fields.emplace_back(t, build.file, "the template");
    GameObject* root = nullptr;
    bool active = true;
    try {
        // If BuildNode throws, root is still null here and BuildNode has already destroyed what it
        // made; the handlers below clean up after failures that come later.
        root = BuildNode(top.Raw("root"), parent, build, true, active);
        // The screen class joins the root after the widgets and before the waiting steps run, so
        // those steps can already find it.
        if (top.Has("class")) {
            std::string cls = top.GetString("class", "");
            auto it = Reg().components.find(cls);
            if (it == Reg().components.end()) Fail(build.file, "unknown screen class '" + cls + "'");
            it->second(root, build.fields.emplace_back(EmptyObject(), build.file, "the screen class"));
        }
        Finish(build);
    } catch (const json::exception& ex) {
        if (root) GameObject::Destroy(root);
        Fail(build.file, ex.what());
    } catch (...) {
        if (root) GameObject::Destroy(root);
        throw;
    }
    // Woken last, so that components see the finished and wired tree; "active": false on the root
    // leaves it asleep.
    if (active) root->SetActive(true);
    return root;
}

// The text is itself the root node: no "root" wrapper, no screen class and no cache. `what` takes
// the place of the file name in messages.
GameObject* Templates::InstantiateJson(const std::string& text, GameObject* parent, const std::string& what) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& ex) {
        Fail(what, std::string("malformed JSON: ") + ex.what());
    }
    Build build{what, {}, {}};
    bool active = true;
    GameObject* root = nullptr;
    // A value of the wrong type is a malformed template too, as with Instantiate.
    try {
        root = BuildNode(j, parent, build, true, active);
        Finish(build);
    } catch (const json::exception& ex) {
        if (root) GameObject::Destroy(root);
        Fail(what, ex.what());
    } catch (...) {
        if (root) GameObject::Destroy(root);
        throw;
    }
    if (active) root->SetActive(true);
    return root;
}

// Builds one node and, by recursion, its children. The node's flag goes back through `active`,
// which matters for the root, since its caller applies it. A failure destroys the node at each
// level on its way up.
GameObject* Templates::BuildNode(const json& node, GameObject* parent, Build& build, bool isRoot,
                                 bool& active) {
    if (!node.is_object()) Fail(build.file, "a node is not an object");
    std::string name = node.contains("name") ? node["name"].get<std::string>() : "Node";
    const TemplateFields& f = build.fields.emplace_back(node, build.file, "'" + name + "'");
    // The name was read straight from the JSON above, so it is marked here; otherwise Finish would
    // report it as unread.
    f.Has("name");
    GameObject* o = GameObject::Create(name, parent);
    o->SetActive(false);  // built inactive; components wake up once the whole tree exists
    try {
        ReadRect(o->rect(), f);
        if (f.Has("tag")) o->SetTag(f.GetString("tag", ""));
        std::vector<std::function<void()>> own;
        // Readers run in registry order, not in the order of keys in the file.
        for (auto& [key, reader] : Reg().widgets) {
            if (!f.Has(key.c_str())) continue;
            const TemplateFields& w =
                build.fields.emplace_back(f.Raw(key.c_str()), build.file, f.where() + " " + key);
            // A reader that must wait for the whole tree returns a step; an empty function means
            // nothing is left to do.
            if (auto step = reader(o, w)) own.push_back(std::move(step));
        }
        if (f.Has("components")) {
            for (const json& c : f.Raw("components")) {
                std::string type = c.is_object() && c.contains("type") ? c["type"].get<std::string>() : "";
                const TemplateFields& cf = build.fields.emplace_back(c, build.file, f.where() + " " + type);
                cf.Has("type");
                auto it = Reg().components.find(type);
                if (it == Reg().components.end())
                    Fail(build.file, "'" + o->name() + "': unknown component type '" + type + "'");
                it->second(o, cf);
            }
        }
        if (f.Has("children")) {
            if (!f.Raw("children").is_array()) Fail(build.file, "'children' must be a list");
            for (const json& ch : f.Raw("children")) {
                bool childActive = true;
                BuildNode(ch, o, build, false, childActive);
            }
        }
        // Added after the recursion, so for a panel holding a button the button's steps run before
        // the panel's.
        for (auto& step : own)
            build.steps.push_back(std::move(step));
        active = f.GetBool("active", true);
    } catch (...) {
        GameObject::Destroy(o);  // nothing half-built stays behind
        throw;
    }
    // Inner nodes take their own flag now; the tree root stays inactive until the whole build is done.
    if (!isRoot) o->SetActive(active);
    return o;
}

// Steps go first because a key that a step reads must count as taken before the unread check. A
// step that throws leaves the callers to destroy the tree; an unread key is just reported.
void Templates::Finish(Build& build) {
    // Widgets that refer to children are wired once the whole tree exists.
    for (auto& step : build.steps)
        step();
    for (const TemplateFields& f : build.fields)
        for (const std::string& key : f.Unread())
            ReportMismatch(build.file + ": " + f.where() + ": no reader takes the key '" + key + "'");
}

// ---- names that code binds to ------------------------------------------------------------------------

GameObject* FindNamed(GameObject* root, const std::string& name) {
    GameObject* o = nullptr;
    // A name with a slash, such as "Panel/Title", is looked up with Find, any other with FindDeep.
    // A null root finds nothing and is reported as '?', so callers must expect null.
    if (root) o = name.find('/') == std::string::npos ? root->FindDeep(name) : root->Find(name);
    if (!o)
        Templates::ReportMismatch("'" + (root ? root->name() : std::string("?")) + "': no object '" + name +
                                  "'");
    return o;
}

}  // namespace rv
