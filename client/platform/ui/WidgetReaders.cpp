/*
 * Turns the fields of a template node into components: a reader adds its widget to the object,
 * copies the keys with defaults for absent ones, and returns either nothing or a step. Toggles,
 * inputs and scrolls need the step because they name descendants that do not exist until the tree
 * is built. The steps hold the TemplateFields by reference, so the caller has to keep those alive
 * until they have run. Widget events go by name to the screen found above the object when they
 * fire.
 */
#include "platform/ui/WidgetReaders.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Widgets.h"

namespace rv {

namespace {

using Step = std::function<void()>;

ScreenBase* ScreenOf(GameObject* o) {
    return o ? o->GetComponentInParent<ScreenBase>() : nullptr;
}

// The descendant named by the field `key` (a widget's part), once the tree exists; none when not given.
GameObject* ChildNamed(GameObject* o, const TemplateFields& f, const char* key) {
    if (!f.Has(key)) return nullptr;
    std::string n = f.GetString(key, "");
    GameObject* c = o->FindDeep(n);
    // The object does not count as its own part: a toggle that had itself as graphic would
    // deactivate itself when switched off.
    if (!c || c == o) f.Fail("'" + o->name() + "': no child '" + n + "' for '" + key + "'");
    return c;
}

Step ReadCanvasGroup(GameObject* o, const TemplateFields& f) {
    auto* g = o->AddComponent<CanvasGroup>();
    g->alpha = f.GetFloat("alpha", 1);
    g->interactable = f.GetBool("interactable", true);
    g->blocksRaycasts = f.GetBool("blocksRaycasts", true);
    return nullptr;
}

Step ReadImage(GameObject* o, const TemplateFields& f) {
    auto* img = o->AddComponent<Image>();
    img->color = f.GetColor("color", Color::White());
    if (f.Has("sprite")) {
        std::string s = f.GetString("sprite", "");
        img->sprite = Resources::GetSprite(s);
        // A missing picture is only logged and the image stays without a sprite, while an unknown
        // type further down throws.
        if (!img->sprite) Log::Errorf(f.file(), ": no picture '", s, "'");
    }
    img->cornerRadius = f.GetFloat("radius", 0);
    img->outline = f.GetFloat("outline", 0);
    img->preserveAspect = f.GetBool("preserveAspect", false);
    img->raycastTarget = f.GetBool("raycast", true);
    std::string type = f.GetString("type", "simple");
    if (type == "sliced")
        img->type = Image::Type::Sliced;
    else if (type == "filled")
        img->type = Image::Type::Filled;
    else if (type != "simple")
        f.Fail("unknown image type '" + type + "'");
    img->fillAmount = f.GetFloat("fill", 1);
    img->fillMethod = f.GetString("fillMethod", "horizontal") == "vertical" ? Image::FillMethod::Vertical
                                                                            : Image::FillMethod::Horizontal;
    img->fillFromEnd = f.GetBool("fillFromEnd", false);
    return nullptr;
}

Step ReadPlainLabel(GameObject* o, const TemplateFields& f) {
    // ReadLabel sets "text" first, so a "tid" given beside it wins.
    Label* l = ReadLabel(o, f);
    // Without a layer that looks texts up, the id itself is what there is to show.
    if (f.Has("tid")) l->SetText(f.GetString("tid", ""));
    return nullptr;
}

Step ReadButton(GameObject* o, const TemplateFields& f) {
    auto* b = o->AddComponent<Button>();
    // A button given as plain `true` has no keys to read; it keeps the component's defaults and
    // gets no listener.
    if (f.value().is_object()) {
        b->SetInteractable(f.GetBool("interactable", true));
        if (f.Has("onClick")) {
            std::string name = f.GetString("onClick", "");
            // The name is copied because the listener stays with the button after reading is done.
            // The screen is searched for at each click, so none has to exist while the tree is
            // built; without one the click has no effect.
            b->onClick.AddListener([o, name] {
                if (ScreenBase* s = ScreenOf(o)) s->OnButtonPressed(name);
            });
        }
    }
    return nullptr;
}

Step ReadToggle(GameObject* o, const TemplateFields& f) {
    auto* t = o->AddComponent<Toggle>();
    if (f.Has("onChange")) {
        std::string name = f.GetString("onChange", "");
        t->onValueChanged.AddListener([o, name](bool v) {
            if (ScreenBase* s = ScreenOf(o)) s->OnToggleChanged(name, v);
        });
    }
    // The graphic has to be set before the state, as setting the state shows or hides it. The
    // silent setter keeps the starting value from reaching the screen as a change.
    return [o, t, &f] {
        t->graphic = ChildNamed(o, f, "graphic");
        t->SetIsOnWithoutNotify(f.GetBool("isOn", false));
    };
}

Step ReadInput(GameObject* o, const TemplateFields& f) {
    auto* field = o->AddComponent<InputField>();
    std::string ct = f.GetString("contentType", "standard");
    if (ct == "password")
        field->contentType = InputField::ContentType::Password;
    else if (ct == "email")
        field->contentType = InputField::ContentType::Email;
    else if (ct == "integer")
        field->contentType = InputField::ContentType::IntegerNumber;
    else if (ct == "name")
        field->contentType = InputField::ContentType::Name;
    else if (ct != "standard")
        f.Fail("unknown contentType '" + ct + "'");
    // 0 means no limit: InputField cuts text only when the limit is positive.
    field->characterLimit = f.GetInt("limit", 0);
    if (f.Has("onEndEdit")) {
        std::string name = f.GetString("onEndEdit", "");
        field->onEndEdit.AddListener([o, name](const std::string& v) {
            if (ScreenBase* s = ScreenOf(o)) s->OnInputEndEdit(name, v);
        });
    }
    // The child named by "text" must carry a Label or the build fails; a placeholder child without
    // one leaves the pointer null, which InputField::Refresh skips.
    return [o, field, &f] {
        if (GameObject* c = ChildNamed(o, f, "text")) field->textComponent = c->GetComponent<Label>();
        if (GameObject* c = ChildNamed(o, f, "placeholder")) field->placeholder = c->GetComponent<Label>();
        if (f.Has("text") && !field->textComponent)
            f.Fail("'" + o->name() + "': its text child has no label");
    };
}

Step ReadScroll(GameObject* o, const TemplateFields& f) {
    auto* s = o->AddComponent<ScrollRect>();
    s->vertical = f.GetBool("vertical", true);
    s->horizontal = f.GetBool("horizontal", false);
    return [o, s, &f] { s->content = ChildNamed(o, f, "content"); };
}

Step ReadMask(GameObject* o, const TemplateFields& f) {
    // The value is itself a boolean; `false` leaves the object without a Mask.
    if (f.value().get<bool>()) o->AddComponent<Mask>();
    return nullptr;
}

Step ReadLayout(GameObject* o, const TemplateFields& f) {
    std::string type = f.GetString("type", "vertical");
    LayoutGroup* g;
    if (type == "vertical") {
        g = o->AddComponent<VerticalLayoutGroup>();
    } else if (type == "horizontal") {
        g = o->AddComponent<HorizontalLayoutGroup>();
    } else if (type == "grid") {
        auto* gg = o->AddComponent<GridLayoutGroup>();
        gg->cellSize = f.GetVec("cell", {100, 100});
        gg->cellSpacing = f.GetVec("cellSpacing", {0, 0});
        gg->columns = f.GetInt("columns", 0);
        g = gg;
    } else {
        // Fail does not return, so `g` is set on every path that reaches the shared fields below.
        f.Fail("unknown layout type '" + type + "'");
    }
    g->spacing = f.GetFloat("spacing", 0);
    if (f.Has("padding")) {
        const nlohmann::json& p = f.Raw("padding");
        if (!p.is_array() || p.size() != 4) f.Fail("'padding' must be [left, right, top, bottom]");
        g->padding = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()};
    }
    g->childAlignment = f.GetAlign("align", g->childAlignment);
    g->childControlWidth = f.GetBool("controlWidth", false);
    g->childControlHeight = f.GetBool("controlHeight", false);
    g->childForceExpandWidth = f.GetBool("expandWidth", false);
    g->childForceExpandHeight = f.GetBool("expandHeight", false);
    return nullptr;
}

Step ReadFitter(GameObject* o, const TemplateFields& f) {
    auto* fitter = o->AddComponent<ContentSizeFitter>();
    fitter->fitWidth = f.GetBool("width", false);
    fitter->fitHeight = f.GetBool("height", true);
    return nullptr;
}

Step ReadLayoutElement(GameObject* o, const TemplateFields& f) {
    auto* e = o->AddComponent<LayoutElement>();
    // -1 stands for "not set": PreferredSizeOf takes a value only when it is 0 or more, so 0 is a
    // real size.
    e->minWidth = f.GetFloat("minWidth", -1);
    e->minHeight = f.GetFloat("minHeight", -1);
    e->preferredWidth = f.GetFloat("preferredWidth", -1);
    e->preferredHeight = f.GetFloat("preferredHeight", -1);
    e->ignoreLayout = f.GetBool("ignoreLayout", false);
    return nullptr;
}

}  // namespace

Label* ReadLabel(GameObject* o, const TemplateFields& f) {
    auto* l = o->AddComponent<Label>();
    l->SetText(f.GetString("text", ""));
    l->fontSize = f.GetFloat("size", 24);
    l->bold = f.GetBool("bold", false);
    l->color = f.GetColor("color", Color::White());
    l->alignment = f.GetAlign("align", l->alignment);
    l->wrap = f.GetBool("wrap", true);
    l->bestFit = f.GetBool("bestFit", false);
    l->richText = f.GetBool("rich", true);
    // Off unless the template asks for it, whereas ReadImage has it on by default.
    l->raycastTarget = f.GetBool("raycast", false);
    return l;
}

// Image and label come ahead of button, so the node's own graphic already exists when ReadButton
// calls SetInteractable, whose Refresh tints it.
std::vector<std::pair<std::string, Templates::WidgetReader>> EngineWidgetReaders() {
    return {
        {"canvasGroup", ReadCanvasGroup},
        {"image", ReadImage},
        {"label", ReadPlainLabel},
        {"button", ReadButton},
        {"toggle", ReadToggle},
        {"input", ReadInput},
        {"scroll", ReadScroll},
        {"mask", ReadMask},
        {"layout", ReadLayout},
        {"fitter", ReadFitter},
        {"layoutElement", ReadLayoutElement},
    };
}

}  // namespace rv
