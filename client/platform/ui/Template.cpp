#include "platform/ui/Template.h"

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Widgets.h"

namespace rv {
using nlohmann::json;

namespace {
std::map<std::string, Templates::ComponentFactory>& Registry() {
    static std::map<std::string, Templates::ComponentFactory> r;
    return r;
}
std::map<std::string, json>& Cache() {
    static std::map<std::string, json> c;
    return c;
}

[[noreturn]] void Fail(const std::string& file, const std::string& what) {
    throw TemplateError("screen template " + file + ": " + what);
}

Vec2 ReadVec(const json& j, const char* key, Vec2 def, const std::string& file) {
    if (!j.contains(key)) return def;
    const json& v = j[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        Fail(file, std::string("'") + key + "' must be [x, y]");
    return {v[0].get<float>(), v[1].get<float>()};
}

Color ReadColor(const json& j, const char* key, Color def, const std::string& file) {
    if (!j.contains(key)) return def;
    Color c;
    if (!j[key].is_string() || !Color::Parse(j[key].get<std::string>().c_str(), c))
        Fail(file, std::string("'") + key + "' must be \"#RRGGBB\" or \"#RRGGBBAA\"");
    return c;
}

template <class T>
T Get(const json& j, const char* key, T def) {
    if (!j.contains(key)) return def;
    return j[key].get<T>();
}

// A whole number that fits an int; a fraction or a huge value is an error, not a conversion.
int GetInt(const json& j, const char* key, int def, const std::string& file) {
    if (!j.contains(key)) return def;
    const json& v = j[key];
    bool ok = v.is_number_integer() &&
              (v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                                      : v.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                            v.get<int64_t>() <= std::numeric_limits<int>::max());
    if (!ok) Fail(file, std::string("'") + key + "' must be a whole number");
    return int(v.get<int64_t>());
}

void ApplyAnchor(RectTransform& r, const std::string& preset, const std::string& file) {
    struct P {
        const char* name;
        Vec2 min, max, pivot;
    };
    static const P presets[] = {
        {"center", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}},      {"stretch", {0, 0}, {1, 1}, {.5f, .5f}},
        {"top", {.5f, 1}, {.5f, 1}, {.5f, 1}},               {"bottom", {.5f, 0}, {.5f, 0}, {.5f, 0}},
        {"left", {0, .5f}, {0, .5f}, {0, .5f}},              {"right", {1, .5f}, {1, .5f}, {1, .5f}},
        {"top-left", {0, 1}, {0, 1}, {0, 1}},                {"top-right", {1, 1}, {1, 1}, {1, 1}},
        {"bottom-left", {0, 0}, {0, 0}, {0, 0}},             {"bottom-right", {1, 0}, {1, 0}, {1, 0}},
        {"top-stretch", {0, 1}, {1, 1}, {.5f, 1}},           {"bottom-stretch", {0, 0}, {1, 0}, {.5f, 0}},
        {"left-stretch", {0, 0}, {0, 1}, {0, .5f}},          {"right-stretch", {1, 0}, {1, 1}, {1, .5f}},
        {"center-stretch-h", {0, .5f}, {1, .5f}, {.5f, .5f}}, {"center-stretch-v", {.5f, 0}, {.5f, 1}, {.5f, .5f}},
    };
    for (auto& p : presets) {
        if (preset == p.name) {
            r.anchorMin = p.min;
            r.anchorMax = p.max;
            r.pivot = p.pivot;
            return;
        }
    }
    Fail(file, "unknown anchor '" + preset + "'");
}

TextAnchor ReadAlign(const std::string& s, const std::string& file) {
    static const std::pair<const char*, TextAnchor> names[] = {
        {"upper-left", TextAnchor::UpperLeft},     {"upper-center", TextAnchor::UpperCenter},
        {"upper-right", TextAnchor::UpperRight},   {"middle-left", TextAnchor::MiddleLeft},
        {"middle-center", TextAnchor::MiddleCenter}, {"middle-right", TextAnchor::MiddleRight},
        {"lower-left", TextAnchor::LowerLeft},     {"lower-center", TextAnchor::LowerCenter},
        {"lower-right", TextAnchor::LowerRight},   {"center", TextAnchor::MiddleCenter},
        {"left", TextAnchor::MiddleLeft},          {"right", TextAnchor::MiddleRight},
    };
    for (auto& [n, a] : names)
        if (s == n) return a;
    Fail(file, "unknown alignment '" + s + "'");
}

ScreenBase* ScreenOf(GameObject* o) { return o ? o->GetComponentInParent<ScreenBase>() : nullptr; }

GameObject* ChildNamed(GameObject* o, const json& j, const char* key, const std::string& file) {
    if (!j.contains(key)) return nullptr;
    std::string n = j[key].get<std::string>();
    GameObject* c = o->FindDeep(n);
    if (!c || c == o) Fail(file, "'" + o->name() + "': no child '" + n + "' for '" + key + "'");
    return c;
}

// Widgets that refer to children are wired after the whole subtree exists.
void Wire(GameObject* o, const json& node, const std::string& file) {
    if (node.contains("children"))
        for (size_t i = 0; i < node["children"].size() && i < o->childCount(); ++i)
            Wire(o->child(i), node["children"][i], file);
    if (node.contains("toggle")) {
        auto* t = o->GetComponent<Toggle>();
        t->graphic = ChildNamed(o, node["toggle"], "graphic", file);
        t->SetIsOnWithoutNotify(Get<bool>(node["toggle"], "isOn", false));
    }
    if (node.contains("input")) {
        auto* f = o->GetComponent<InputField>();
        const json& j = node["input"];
        if (GameObject* c = ChildNamed(o, j, "text", file)) f->textComponent = c->GetComponent<Label>();
        if (GameObject* c = ChildNamed(o, j, "placeholder", file)) f->placeholder = c->GetComponent<Label>();
        if (j.contains("text") && !f->textComponent) Fail(file, "'" + o->name() + "': its text child has no label");
    }
    if (node.contains("scroll")) {
        auto* s = o->GetComponent<ScrollRect>();
        s->content = ChildNamed(o, node["scroll"], "content", file);
    }
}
}  // namespace

void Templates::RegisterComponent(const std::string& type, ComponentFactory f) { Registry()[type] = std::move(f); }
bool Templates::HasComponent(const std::string& type) { return Registry().count(type) > 0; }
void Templates::ClearCache() { Cache().clear(); }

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

void Templates::Check(const std::string& name) { Load(name); }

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
    const std::string file = "screens/" + name + ".json";
    GameObject* root = nullptr;
    try {
        root = Build(t["root"], parent, file, true);
        if (t.contains("class")) {
            std::string cls = t["class"].get<std::string>();
            auto it = Registry().find(cls);
            if (it == Registry().end()) Fail(file, "unknown screen class '" + cls + "'");
            it->second(root, json::object());
        }
        Wire(root, t["root"], file);
        if (Get<bool>(t["root"], "active", true)) root->SetActive(true);
    } catch (const json::exception& ex) {
        if (root) GameObject::Destroy(root);
        Fail(file, ex.what());
    } catch (...) {
        if (root) GameObject::Destroy(root);
        throw;
    }
    return root;
}

GameObject* Templates::InstantiateJson(const std::string& text, GameObject* parent, const std::string& what) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& ex) {
        Fail(what, std::string("malformed JSON: ") + ex.what());
    }
    // A value of the wrong type is a malformed template too, as with Instantiate.
    GameObject* root = nullptr;
    try {
        root = Build(j, parent, what, true);
        Wire(root, j, what);
        if (Get<bool>(j, "active", true)) root->SetActive(true);
    } catch (const json::exception& ex) {
        if (root) GameObject::Destroy(root);
        Fail(what, ex.what());
    } catch (...) {
        if (root) GameObject::Destroy(root);
        throw;
    }
    return root;
}

GameObject* Templates::Build(const json& node, GameObject* parent, const std::string& file, bool isRoot) {
    if (!node.is_object()) Fail(file, "a node is not an object");
    GameObject* o = GameObject::Create(Get<std::string>(node, "name", "Node"), parent);
    o->SetActive(false);  // built inactive; components wake up once the whole tree exists
    try {
        BuildInto(o, node, file);
    } catch (...) {
        GameObject::Destroy(o);  // nothing half-built stays behind
        throw;
    }
    // Inner nodes take their own flag now; the tree root stays inactive until the whole build is done.
    if (!isRoot) o->SetActive(Get<bool>(node, "active", true));
    return o;
}

void Templates::BuildInto(GameObject* o, const json& node, const std::string& file) {
    RectTransform& r = o->rect();
    if (node.contains("anchor")) ApplyAnchor(r, node["anchor"].get<std::string>(), file);
    r.anchorMin = ReadVec(node, "anchorMin", r.anchorMin, file);
    r.anchorMax = ReadVec(node, "anchorMax", r.anchorMax, file);
    r.pivot = ReadVec(node, "pivot", r.pivot, file);
    r.anchoredPosition = ReadVec(node, "pos", {0, 0}, file);
    bool stretched = r.anchorMin.x != r.anchorMax.x || r.anchorMin.y != r.anchorMax.y;
    r.sizeDelta = ReadVec(node, "size", stretched ? Vec2{0, 0} : Vec2{100, 100}, file);
    r.localScale = ReadVec(node, "scale", {1, 1}, file);
    if (node.contains("tag")) o->SetTag(node["tag"].get<std::string>());

    if (node.contains("canvasGroup")) {
        auto* g = o->AddComponent<CanvasGroup>();
        const json& j = node["canvasGroup"];
        g->alpha = Get<float>(j, "alpha", 1);
        g->interactable = Get<bool>(j, "interactable", true);
        g->blocksRaycasts = Get<bool>(j, "blocksRaycasts", true);
    }
    if (node.contains("image")) {
        const json& j = node["image"];
        auto* img = o->AddComponent<Image>();
        img->color = ReadColor(j, "color", Color::White(), file);
        if (j.contains("sprite")) {
            std::string s = j["sprite"].get<std::string>();
            img->sprite = Resources::GetSprite(s);
            if (!img->sprite) Log::Errorf(file, ": no picture '", s, "'");
        }
        img->cornerRadius = Get<float>(j, "radius", 0);
        img->outline = Get<float>(j, "outline", 0);
        img->preserveAspect = Get<bool>(j, "preserveAspect", false);
        img->raycastTarget = Get<bool>(j, "raycast", true);
        std::string type = Get<std::string>(j, "type", "simple");
        if (type == "sliced")
            img->type = Image::Type::Sliced;
        else if (type == "filled")
            img->type = Image::Type::Filled;
        else if (type != "simple")
            Fail(file, "unknown image type '" + type + "'");
        img->fillAmount = Get<float>(j, "fill", 1);
        img->fillMethod = Get<std::string>(j, "fillMethod", "horizontal") == "vertical" ? Image::FillMethod::Vertical
                                                                                       : Image::FillMethod::Horizontal;
        img->fillFromEnd = Get<bool>(j, "fillFromEnd", false);
    }
    if (node.contains("label")) {
        const json& j = node["label"];
        auto* l = o->AddComponent<Label>();
        l->SetText(Get<std::string>(j, "text", ""));
        l->fontSize = Get<float>(j, "size", 24);
        l->bold = Get<bool>(j, "bold", false);
        l->color = ReadColor(j, "color", Color::White(), file);
        if (j.contains("align")) l->alignment = ReadAlign(j["align"].get<std::string>(), file);
        l->wrap = Get<bool>(j, "wrap", true);
        l->bestFit = Get<bool>(j, "bestFit", false);
        l->richText = Get<bool>(j, "rich", true);
        l->raycastTarget = Get<bool>(j, "raycast", false);
        if (j.contains("tid")) {
            auto it = Registry().find("LocalizationUI");
            if (it != Registry().end()) it->second(o, json{{"tid", j["tid"]}});
            else l->SetText(j["tid"].get<std::string>());
        }
    }
    if (node.contains("button")) {
        const json& j = node["button"];
        auto* b = o->AddComponent<Button>();
        if (j.is_object()) {
            b->SetInteractable(Get<bool>(j, "interactable", true));
            if (j.contains("onClick")) {
                std::string name = j["onClick"].get<std::string>();
                b->onClick.AddListener([o, name] {
                    if (ScreenBase* s = ScreenOf(o)) s->OnButtonPressed(name);
                });
            }
        }
    }
    if (node.contains("toggle")) {
        const json& j = node["toggle"];
        auto* t = o->AddComponent<Toggle>();
        if (j.contains("onChange")) {
            std::string name = j["onChange"].get<std::string>();
            t->onValueChanged.AddListener([o, name](bool v) {
                if (ScreenBase* s = ScreenOf(o)) s->OnToggleChanged(name, v);
            });
        }
    }
    if (node.contains("input")) {
        const json& j = node["input"];
        auto* f = o->AddComponent<InputField>();
        std::string ct = Get<std::string>(j, "contentType", "standard");
        if (ct == "password")
            f->contentType = InputField::ContentType::Password;
        else if (ct == "email")
            f->contentType = InputField::ContentType::Email;
        else if (ct == "integer")
            f->contentType = InputField::ContentType::IntegerNumber;
        else if (ct == "name")
            f->contentType = InputField::ContentType::Name;
        else if (ct != "standard")
            Fail(file, "unknown contentType '" + ct + "'");
        f->characterLimit = GetInt(j, "limit", 0, file);
        if (j.contains("onEndEdit")) {
            std::string name = j["onEndEdit"].get<std::string>();
            f->onEndEdit.AddListener([o, name](const std::string& v) {
                if (ScreenBase* s = ScreenOf(o)) s->OnInputEndEdit(name, v);
            });
        }
    }
    if (node.contains("scroll")) {
        const json& j = node["scroll"];
        auto* s = o->AddComponent<ScrollRect>();
        s->vertical = Get<bool>(j, "vertical", true);
        s->horizontal = Get<bool>(j, "horizontal", false);
    }
    if (Get<bool>(node, "mask", false)) o->AddComponent<Mask>();
    if (node.contains("layout")) {
        const json& j = node["layout"];
        std::string type = Get<std::string>(j, "type", "vertical");
        LayoutGroup* g;
        if (type == "vertical") {
            g = o->AddComponent<VerticalLayoutGroup>();
        } else if (type == "horizontal") {
            g = o->AddComponent<HorizontalLayoutGroup>();
        } else if (type == "grid") {
            auto* gg = o->AddComponent<GridLayoutGroup>();
            gg->cellSize = ReadVec(j, "cell", {100, 100}, file);
            gg->cellSpacing = ReadVec(j, "cellSpacing", {0, 0}, file);
            gg->columns = GetInt(j, "columns", 0, file);
            g = gg;
        } else {
            Fail(file, "unknown layout type '" + type + "'");
        }
        g->spacing = Get<float>(j, "spacing", 0);
        if (j.contains("padding")) {
            const json& p = j["padding"];
            if (!p.is_array() || p.size() != 4) Fail(file, "'padding' must be [left, right, top, bottom]");
            g->padding = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()};
        }
        if (j.contains("align")) g->childAlignment = ReadAlign(j["align"].get<std::string>(), file);
        g->childControlWidth = Get<bool>(j, "controlWidth", false);
        g->childControlHeight = Get<bool>(j, "controlHeight", false);
        g->childForceExpandWidth = Get<bool>(j, "expandWidth", false);
        g->childForceExpandHeight = Get<bool>(j, "expandHeight", false);
    }
    if (node.contains("fitter")) {
        auto* f = o->AddComponent<ContentSizeFitter>();
        f->fitWidth = Get<bool>(node["fitter"], "width", false);
        f->fitHeight = Get<bool>(node["fitter"], "height", true);
    }
    if (node.contains("layoutElement")) {
        const json& j = node["layoutElement"];
        auto* e = o->AddComponent<LayoutElement>();
        e->minWidth = Get<float>(j, "minWidth", -1);
        e->minHeight = Get<float>(j, "minHeight", -1);
        e->preferredWidth = Get<float>(j, "preferredWidth", -1);
        e->preferredHeight = Get<float>(j, "preferredHeight", -1);
        e->ignoreLayout = Get<bool>(j, "ignoreLayout", false);
    }
    if (node.contains("components")) {
        for (const json& c : node["components"]) {
            std::string type = Get<std::string>(c, "type", "");
            auto it = Registry().find(type);
            if (it == Registry().end()) Fail(file, "'" + o->name() + "': unknown component type '" + type + "'");
            it->second(o, c);
        }
    }
    if (node.contains("children")) {
        if (!node["children"].is_array()) Fail(file, "'children' must be a list");
        for (const json& ch : node["children"]) Build(ch, o, file, false);
    }
}

}  // namespace rv
