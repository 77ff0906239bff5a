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
// Component types and screen classes are created through registries, so upper layers add their own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

#include "platform/GameObject.h"

namespace rv {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Templates {
public:
    using ComponentFactory = std::function<Component*(GameObject*, const nlohmann::json&)>;

    // Registers a component type that templates may name ("components": [{"type": name, ...}]) and, for
    // screen classes, as the template's "class".
    static void RegisterComponent(const std::string& type, ComponentFactory f);
    static bool HasComponent(const std::string& type);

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

private:
    static const nlohmann::json& Load(const std::string& name);
    static GameObject* Build(const nlohmann::json& node, GameObject* parent, const std::string& file, bool isRoot);
    static void BuildInto(GameObject* o, const nlohmann::json& node, const std::string& file);
};

}  // namespace rv
