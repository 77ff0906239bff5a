/*
 * Implements the interactive widgets and the layout pass. Pointer, focus and key handlers change a
 * widget's private state, call Refresh to bring its visible parts in line, and only then invoke
 * listeners, which therefore read the new state. ScrollRect compares its content with the view in
 * world units and moves it in local ones. Layout is separate: RunLayout walks the tree bottom up,
 * groups measure themselves in Preferred and place their children in Arrange, and PreferredSizeOf
 * joins nested groups, labels and LayoutElement.
 */
#include "platform/ui/Widgets.h"

#include <algorithm>

namespace rv {

// ---- Button ----------------------------------------------------------------------------------------------

void Button::Awake() { Refresh(); }

Graphic* Button::Target() {
    // Without an explicit target the graphic is looked up on each call, so one added after the
    // button is still found.
    if (targetGraphic) return targetGraphic;
    return gameObject()->GetComponent<Graphic>();
}

void Button::SetInteractable(bool b) {
    if (interactable_ == b) return;
    interactable_ = b;
    // A button made non-interactable while held forgets the press; otherwise it would come back in
    // pressedColor.
    if (!b) pressed_ = false;
    Refresh();
}

bool Button::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && EventSystem::Interactable(gameObject());
}

void Button::Refresh() {
    if (Graphic* g = Target()) g->SetTint(!interactable_ ? disabledColor : pressed_ ? pressedColor : normalColor);
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerDown(const PointerEventData&) {
    if (!interactable_) return;
    pressed_ = true;
    Refresh();
}

void Button::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    Refresh();
}

void Button::OnDisable() {
    // The press is dropped here too, so that the button does not reappear pressed if no pointer-up
    // reaches it.
    pressed_ = false;
    Refresh();
}

// ---- Toggle ----------------------------------------------------------------------------------------------

void Toggle::Refresh() {
    if (graphic) graphic->SetActive(isOn_);
}

void Toggle::SetIsOn(bool on) {
    // An unchanged value notifies nobody, so a listener that sets the same value again starts no
    // loop.
    if (isOn_ == on) return;
    isOn_ = on;
    Refresh();
    onValueChanged.Invoke(on);
}

// Refreshes even when the value is unchanged, because a graphic attached just before, as the
// template reader does, still has to be shown or hidden to match.
void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    Refresh();
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (!interactable || !EventSystem::Interactable(gameObject())) return;
    SetIsOn(!isOn_);
}

// ---- InputField ------------------------------------------------------------------------------------------

namespace {
// Caret positions are byte offsets into UTF-8 text. These helpers take bytes of the form 10xxxxxx
// as the inside of a character, so the caret moves by whole code points: in "aéb" (4 bytes)
// PrevChar from 3 gives 1, and NextChar from 1 gives 3.
size_t PrevChar(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}
size_t NextChar(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}
size_t CharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

void InputField::Refresh() {
    // The placeholder shows only while the field is both empty and unfocused.
    if (placeholder) placeholder->gameObject()->SetActive(text_.empty() && !focused_);
    if (!textComponent) return;
    std::string shown;
    // A password shows one star per character, so its caret is converted from bytes to characters:
    // after "é", caret_ is 2 but the caret stands behind one star. The "|" goes only into the
    // shown string, never into text_.
    if (contentType == ContentType::Password)
        shown.assign(CharCount(text_), '*');
    else
        shown = text_;
    size_t at = 0;
    if (focused_) {
        // The caret sits where it is in the shown text.
        size_t caretShown = contentType == ContentType::Password ? CharCount(text_.substr(0, caret_)) : caret_;
        at = std::min(caretShown, shown.size());
        shown = shown.substr(0, at) + "|" + shown.substr(at);
    }
    // What the user types is shown literally, so markup in it must not be interpreted.
    textComponent->richText = false;
    textComponent->clipToRect = true;
    KeepCaretInView(shown, at);
    textComponent->SetText(shown);
}

// Text wider than the field is clipped to it. While typing, the view moves only as far as the caret needs
// (as in any text field); a field not being edited shows its text from the start.
void InputField::KeepCaretInView(const std::string& shown, size_t caretShown) {
    Label& label = *textComponent;
    // Widths are measured in world units to be comparable with WorldRect, and so is scroll_; it is
    // divided by the scale before it goes to the label.
    const float scale = label.gameObject()->lossyScale().x;
    const float size = label.fontSize * label.gameObject()->lossyScale().y;
    const float view = label.gameObject()->WorldRect().w;
    const TextMetrics& m = TextMetrics::Get();
    const float total = m.Width(shown, size, label.bold);
    if (!focused_ || total <= view) {
        scroll_ = 0;
    } else {
        const float caretLeft = m.Width(shown.substr(0, caretShown), size, label.bold);
        // The extra character is the "|" itself, so room is made for the whole caret. With a view
        // of 100, scroll_ at 0 and this edge at 130, scroll_ becomes 30.
        const float caretRight = m.Width(shown.substr(0, caretShown + 1), size, label.bold);
        if (caretRight - scroll_ > view) scroll_ = caretRight - view;
        if (caretLeft < scroll_) scroll_ = caretLeft;
        // Leaves no empty space behind text that has become shorter: with a total of 120 and a
        // view of 100, scroll_ is at most 20.
        scroll_ = std::clamp(scroll_, 0.f, total - view);
    }
    const float scrollX = scale > 0 ? scroll_ / scale : 0;
    if (label.scrollX != scrollX) {
        label.scrollX = scrollX;
        GameObject::MarkDirty();
    }
}

void InputField::SetText(const std::string& t) {
    if (t == text_) return;
    SetTextWithoutNotify(t);
    onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    text_ = t;
    // The limit counts characters, not bytes: "aéb" with a limit of 2 is cut after 3 bytes.
    if (characterLimit > 0) {
        size_t n = 0, i = 0;
        while (i < text_.size() && n < size_t(characterLimit)) {
            i = NextChar(text_, i);
            ++n;
        }
        text_.resize(i);
    }
    // The old offset might lie beyond the new text or inside a character, so the caret goes to the
    // end.
    caret_ = text_.size();
    Refresh();
}

void InputField::ActivateInputField() {
    if (auto* es = EventSystem::Current()) es->SetFocus(gameObject());
}

void InputField::DeactivateInputField() {
    // Gives up the focus only if this field holds it, so that another field's focus is left alone.
    if (auto* es = EventSystem::Current(); es && es->focused() == gameObject()) es->SetFocus(nullptr);
}

void InputField::OnPointerClick(const PointerEventData&) {}

void InputField::OnFocus(bool focused) {
    if (focused && !interactable) return;
    bool was = focused_;
    focused_ = focused;
    if (focused) caret_ = text_.size();
    Refresh();
    // Fires only on the change from focused to unfocused, so a repeated loss of focus does not
    // report the same edit twice.
    if (was && !focused) onEndEdit.Invoke(text_);
}

bool InputField::Accepts(const std::string& ch) const {
    if (ch.empty()) return false;
    unsigned char c = static_cast<unsigned char>(ch[0]);
    // Control characters such as tab and newline are refused for every content type.
    if (c < 0x20) return false;
    switch (contentType) {
        case ContentType::IntegerNumber:
            return (c >= '0' && c <= '9') || c == '-';
        case ContentType::Email:
            return c != ' ';
        default:
            return true;
    }
}

// Filters first and then cuts to the room left, so refused characters use up none of the limit.
// With "abcd" in a field limited to 5, pasting "x", a newline and "y" leaves "xy" accepted, of
// which only "x" goes in at the caret.
void InputField::OnText(const std::string& utf8) {
    if (!focused_ || !interactable) return;
    std::string accepted;
    for (size_t i = 0; i < utf8.size();) {
        size_t j = NextChar(utf8, i);
        std::string ch = utf8.substr(i, j - i);
        if (Accepts(ch)) accepted += ch;
        i = j;
    }
    if (accepted.empty()) return;
    if (characterLimit > 0) {
        size_t room = CharCount(text_) >= size_t(characterLimit) ? 0 : size_t(characterLimit) - CharCount(text_);
        size_t n = 0, i = 0;
        while (i < accepted.size() && n < room) {
            i = NextChar(accepted, i);
            ++n;
        }
        accepted.resize(i);
        if (accepted.empty()) return;
    }
    text_.insert(caret_, accepted);
    caret_ += accepted.size();
    Refresh();
    onValueChanged.Invoke(text_);
}

// Moving the caret only refreshes the view; onValueChanged fires when Backspace or Delete has
// really removed something.
void InputField::OnKey(Key key, bool, bool) {
    if (!focused_) return;
    bool changed = false;
    switch (key) {
        case Key::Backspace:
            if (caret_ > 0) {
                size_t p = PrevChar(text_, caret_);
                text_.erase(p, caret_ - p);
                caret_ = p;
                changed = true;
            }
            break;
        case Key::Delete:
            if (caret_ < text_.size()) {
                text_.erase(caret_, NextChar(text_, caret_) - caret_);
                changed = true;
            }
            break;
        case Key::Left:
            caret_ = PrevChar(text_, caret_);
            break;
        case Key::Right:
            caret_ = NextChar(text_, caret_);
            break;
        case Key::Home:
            caret_ = 0;
            break;
        case Key::End:
            caret_ = text_.size();
            break;
        case Key::Enter:
            // Enter only gives up the focus; onEndEdit is invoked from OnFocus, not here.
            DeactivateInputField();
            return;
        default:
            return;
    }
    Refresh();
    if (changed) onValueChanged.Invoke(text_);
}

// ---- ScrollRect ------------------------------------------------------------------------------------------

void ScrollRect::MoveContent(Vec2 delta) {
    if (!content) return;
    Vec2 s = gameObject()->lossyScale();
    // The delta is in world units and anchoredPosition in local ones, hence the division; a zero
    // scale counts as 1 to avoid dividing by zero. An axis that is switched off does not move.
    Vec2 d{horizontal ? delta.x / (s.x != 0 ? s.x : 1) : 0, vertical ? delta.y / (s.y != 0 ? s.y : 1) : 0};
    content->rect().anchoredPosition += d;
    Clamp();
    GameObject::MarkDirty();
}

// Moves the content back so that it covers the view. World y grows upward, so c.y is the bottom
// edge: with the view from 0 to 100 and content from 20 to 320, fix.y is -20. Content larger than
// the view can leave a gap at one end only, so the branches exclude each other.
void ScrollRect::Clamp() {
    if (!content) return;
    Rect view = gameObject()->WorldRect();
    Rect c = content->WorldRect();
    Vec2 fix{0, 0};
    if (vertical) {
        if (c.h <= view.h) {
            fix.y = (view.y + view.h) - (c.y + c.h);  // short content sticks to the top
        } else if (c.y + c.h < view.y + view.h) {
            fix.y = (view.y + view.h) - (c.y + c.h);
        } else if (c.y > view.y) {
            fix.y = view.y - c.y;
        }
    }
    if (horizontal) {
        if (c.w <= view.w) {
            fix.x = view.x - c.x;
        } else if (c.x > view.x) {
            fix.x = view.x - c.x;
        } else if (c.x + c.w < view.x + view.w) {
            fix.x = (view.x + view.w) - (c.x + c.w);
        }
    }
    if (fix.x != 0 || fix.y != 0) {
        Vec2 s = content->lossyScale();
        content->rect().anchoredPosition += Vec2{fix.x / (s.x ? s.x : 1), fix.y / (s.y ? s.y : 1)};
        GameObject::MarkDirty();
    }
}

float ScrollRect::verticalNormalizedPosition() const {
    if (!content) return 1;
    Rect view = gameObject()->WorldRect();
    Rect c = content->WorldRect();
    float range = c.h - view.h;
    // Content that fits counts as being at the top, which also avoids dividing by zero.
    if (range <= 0) return 1;
    // Content top above the view top by `off`: 0 at the top, range at the bottom.
    float off = (c.y + c.h) - (view.y + view.h);
    return Clamp01(1 - off / range);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    if (!content) return;
    Rect view = gameObject()->WorldRect();
    Rect c = content->WorldRect();
    float range = c.h - view.h;
    if (range <= 0) return;
    // 1 is the top and 0 the bottom. With a range of 200 and v at 0.25, want is 150; if off is 50
    // now, the content moves up by 100.
    float want = (1 - Clamp01(v)) * range;
    float off = (c.y + c.h) - (view.y + view.h);
    MoveContent({0, want - off});
}

float ScrollRect::horizontalNormalizedPosition() const {
    if (!content) return 0;
    Rect view = gameObject()->WorldRect();
    Rect c = content->WorldRect();
    float range = c.w - view.w;
    if (range <= 0) return 0;
    return Clamp01((view.x - c.x) / range);
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) {
    if (!content) return;
    Rect view = gameObject()->WorldRect();
    Rect c = content->WorldRect();
    float range = c.w - view.w;
    if (range <= 0) return;
    float want = Clamp01(v) * range;
    // Here 0 is the left end. view.x - c.x is the distance already scrolled, so this move leaves
    // the content's left edge `want` to the left of the view's.
    MoveContent({(view.x - c.x) - want, 0});
}

void ScrollRect::OnDrag(const PointerEventData& e) { MoveContent(e.delta); }

void ScrollRect::OnScroll(Vec2 wheel) {
    // Wheel up shows what lies above: the content moves down.
    MoveContent({-wheel.x * wheelStep, -wheel.y * wheelStep});
}

// ---- layout ----------------------------------------------------------------------------------------------

std::vector<GameObject*> LayoutGroup::LayoutChildren() const {
    std::vector<GameObject*> out;
    for (auto& ch : gameObject()->children()) {
        // Measuring and arranging share this list, so a skipped child takes up neither space nor
        // spacing.
        if (!ch->activeSelf() || ch->destroyed()) continue;
        if (auto* le = ch->GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        out.push_back(ch.get());
    }
    return out;
}

// A group is measured recursively, a label keeps its width and takes the height it needs at that
// width, and other objects keep their current size. LayoutElement then overrides each axis, the
// minimum last: preferred 50 with minimum 80 gives 80.
Vec2 PreferredSizeOf(const GameObject* obj) {
    Vec2 size = obj->Size();
    if (auto* g = obj->GetComponent<LayoutGroup>()) {
        size = g->Preferred();
    } else if (auto* l = obj->GetComponent<Label>()) {
        Vec2 p = l->PreferredSize(obj->Size().x);
        size.y = p.y;
    }
    if (auto* le = obj->GetComponent<LayoutElement>()) {
        if (le->preferredWidth >= 0) size.x = le->preferredWidth;
        if (le->preferredHeight >= 0) size.y = le->preferredHeight;
        if (le->minWidth >= 0) size.x = std::max(size.x, le->minWidth);
        if (le->minHeight >= 0) size.y = std::max(size.y, le->minHeight);
    }
    return size;
}

namespace {
// Places a child of `size` with its pivot so that its rectangle starts at (left, top) of the parent's
// rectangle, measured from the parent's top-left corner (x right, y down).
void Place(GameObject* child, Vec2 size, float left, float top) {
    RectTransform& r = child->rect();
    // The anchor is the parent's top-left corner with y upward, so `top` is negated. A 100 by 40
    // child with a centred pivot, at left 10 and top 20, gets the position (60, -40).
    Vec2 pos{left + r.pivot.x * size.x, -top - (1 - r.pivot.y) * size.y};
    // A child already in place is not written, so a settled layout does not mark anything dirty.
    if (r.anchorMin == Vec2{0, 1} && r.anchorMax == Vec2{0, 1} && r.sizeDelta == size && r.anchoredPosition == pos)
        return;
    r.anchorMin = r.anchorMax = {0, 1};
    r.sizeDelta = size;
    r.anchoredPosition = pos;
    GameObject::MarkDirty();
}

float AlignOffset(TextAnchor a, bool horizontalAxis, float free) {
    // The anchor's number is read as a cell of a 3 by 3 grid, row by row. Number 5 is column 2,
    // row 1: with 40 free it gives 40 horizontally and 20 vertically.
    int col = int(a) % 3, row = int(a) / 3;
    int k = horizontalAxis ? col : row;
    return free * 0.5f * float(k);
}
}  // namespace

Vec2 HorizontalLayoutGroup::Preferred() const {
    auto kids = LayoutChildren();
    float w = padding.left + padding.right, h = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        Vec2 s = PreferredSizeOf(kids[i]);
        w += s.x + (i ? spacing : 0);
        h = std::max(h, s.y);
    }
    return {w, h + padding.top + padding.bottom};
}

Vec2 HorizontalLayoutGroup::Arrange() {
    auto kids = LayoutChildren();
    Vec2 own = gameObject()->Size();
    Vec2 pref = Preferred();
    float innerH = own.y - padding.top - padding.bottom;
    float extra = 0;
    if (childForceExpandWidth && !kids.empty())
        extra = std::max(0.f, own.x - pref.x) / float(kids.size());
    // When expanding, the free width is already shared out through `extra`, so alignment must not
    // shift the row as well.
    float x = padding.left + (childForceExpandWidth ? 0 : AlignOffset(childAlignment, true, std::max(0.f, own.x - pref.x)));
    for (auto* k : kids) {
        Vec2 s = childControlWidth || childControlHeight ? PreferredSizeOf(k) : k->Size();
        if (!childControlWidth) s.x = k->Size().x;
        if (childControlWidth) s.x += extra;
        if (childControlHeight || childForceExpandHeight) s.y = childForceExpandHeight ? innerH : s.y;
        if (!childControlHeight && !childForceExpandHeight) s.y = k->Size().y;
        float y = padding.top + AlignOffset(childAlignment, false, std::max(0.f, innerH - s.y));
        Place(k, s, x, y);
        x += s.x + spacing + (childControlWidth ? 0 : extra);
    }
    return pref;
}

Vec2 VerticalLayoutGroup::Preferred() const {
    auto kids = LayoutChildren();
    float h = padding.top + padding.bottom, w = 0;
    for (size_t i = 0; i < kids.size(); ++i) {
        Vec2 s = PreferredSizeOf(kids[i]);
        h += s.y + (i ? spacing : 0);
        w = std::max(w, s.x);
    }
    return {w + padding.left + padding.right, h};
}

Vec2 VerticalLayoutGroup::Arrange() {
    auto kids = LayoutChildren();
    Vec2 own = gameObject()->Size();
    Vec2 pref = Preferred();
    float innerW = own.x - padding.left - padding.right;
    float extra = 0;
    if (childForceExpandHeight && !kids.empty())
        extra = std::max(0.f, own.y - pref.y) / float(kids.size());
    // The same scheme as in the horizontal group with the axes swapped: free height goes either
    // into `extra` or into the alignment offset, and y runs downward as Place expects.
    float y = padding.top + (childForceExpandHeight ? 0 : AlignOffset(childAlignment, false, std::max(0.f, own.y - pref.y)));
    for (auto* k : kids) {
        Vec2 s = PreferredSizeOf(k);
        if (!childControlHeight) s.y = k->Size().y;
        if (childControlHeight) s.y += extra;
        if (childControlWidth || childForceExpandWidth)
            s.x = childForceExpandWidth ? innerW : s.x;
        else
            s.x = k->Size().x;
        float x = padding.left + AlignOffset(childAlignment, true, std::max(0.f, innerW - s.x));
        Place(k, s, x, y);
        y += s.y + spacing + (childControlHeight ? 0 : extra);
    }
    return pref;
}

Vec2 GridLayoutGroup::Preferred() const {
    auto kids = LayoutChildren();
    Vec2 own = gameObject()->Size();
    int cols = columns;
    if (cols <= 0) {
        float inner = own.x - padding.left - padding.right;
        // The last column needs no spacing after it, so one spacing is added to the inner width:
        // 320 wide with cells of 100 and spacing 10 gives 330 / 110 = 3. At least one column is
        // kept, as the count is a divisor below.
        cols = std::max(1, int((inner + cellSpacing.x) / (cellSize.x + cellSpacing.x)));
    }
    // Rounds up: 7 children in 3 columns make 3 rows.
    int rows = kids.empty() ? 0 : int((kids.size() + size_t(cols) - 1) / size_t(cols));
    float w = padding.left + padding.right + float(cols) * cellSize.x + float(std::max(0, cols - 1)) * cellSpacing.x;
    float h = padding.top + padding.bottom + float(rows) * cellSize.y + float(std::max(0, rows - 1)) * cellSpacing.y;
    return {w, h};
}

Vec2 GridLayoutGroup::Arrange() {
    auto kids = LayoutChildren();
    Vec2 own = gameObject()->Size();
    int cols = columns;
    // Has to give the same count as Preferred, whose width is used to align the columns below.
    if (cols <= 0) {
        float inner = own.x - padding.left - padding.right;
        cols = std::max(1, int((inner + cellSpacing.x) / (cellSize.x + cellSpacing.x)));
    }
    Vec2 pref = Preferred();
    float x0 = padding.left + AlignOffset(childAlignment, true, std::max(0.f, own.x - pref.x));
    for (size_t i = 0; i < kids.size(); ++i) {
        int c = int(i) % cols, r = int(i) / cols;
        Place(kids[i], cellSize, x0 + float(c) * (cellSize.x + cellSpacing.x),
              padding.top + float(r) * (cellSize.y + cellSpacing.y));
    }
    return pref;
}

void RunLayout(GameObject* o) {
    if (!o->activeSelf() || o->destroyed()) return;
    // Children go first, so nested fitters have set their sizes before this object is measured.
    // The fitter then sizes the object itself, and Arrange comes last because it divides up that
    // size.
    for (auto& ch : o->children()) RunLayout(ch.get());
    auto* g = o->GetComponent<LayoutGroup>();
    auto* fit = o->GetComponent<ContentSizeFitter>();
    if (fit) {
        Vec2 want = PreferredSizeOf(o);
        Vec2 size = o->Size();
        if (fit->fitWidth) size.x = want.x;
        if (fit->fitHeight) size.y = want.y;
        if (!(size == o->Size())) o->SetSize(size);
    }
    if (g && g->enabled()) g->Arrange();
}

void RunLayout(World& world) {
    for (auto& r : world.roots()) RunLayout(r.get());
}

}  // namespace rv
