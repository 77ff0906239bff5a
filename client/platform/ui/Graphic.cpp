/*
 * Turns the object tree into a flat list of draw commands, and supplies the sprite pixels, colour
 * parsing and text wrapping behind them. BuildDrawList starts Walk at each root; Walk hands alpha
 * and clip down by value, calls Draw on enabled graphics and closes each clip it opens. Image
 * emits at most one rectangle or picture, Label at most one text command with colour runs. Text is
 * measured through one shared TextMetrics pointer, so wrapping follows whichever metrics are
 * installed. Sprite pixels are made on demand, or earlier by the background worker if Prepare was
 * called.
 */
#include "platform/ui/Graphic.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/Application.h"

namespace rv {

// ---- Sprite --------------------------------------------------------------------------------------------

// The pixels of a sprite on their way from the background worker. Whichever thread comes first makes them:
// the worker in its turn, or the main thread when it needs them before the worker got to them.
class Sprite::Pending {
public:
    explicit Pending(Maker maker) : maker_(std::move(maker)) {}

    // Makes the pixels unless some thread began to; true when this call made them.
    bool Make() {
        {
            // The lock covers only the claim. The maker runs outside it, so another thread calling
            // Make returns at once instead of waiting for the pixels.
            std::lock_guard lock(mutex_);
            if (begun_) return false;
            begun_ = true;
        }
        std::shared_ptr<Bitmap> bmp;
        try {
            bmp = maker_();
        } catch (...) {
            // Out of memory at worst: the picture stays empty rather than leaving its waiter hanging.
        }
        {
            // The bitmap and done_ change under one lock, so a thread woken in Take sees finished
            // pixels, or null if the maker threw.
            std::lock_guard lock(mutex_);
            bitmap_ = std::move(bmp);
            done_ = true;
        }
        finished_.notify_all();
        return true;
    }

    std::shared_ptr<Bitmap> Take() {
        // Does the work here if no thread has begun. Otherwise it returns at once and the wait
        // below lasts until the other thread is done; the predicate covers the case where that
        // happened already.
        Make();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        return bitmap_;
    }

private:
    Maker maker_;
    // Guards begun_, done_ and bitmap_. maker_ needs no lock because only the thread that set
    // begun_ runs it.
    std::mutex mutex_;
    std::condition_variable finished_;
    bool begun_ = false, done_ = false;
    std::shared_ptr<Bitmap> bitmap_;
};

void Sprite::Prepare() const {
    // Without an application there is no worker to post to, so bitmap() will make the pixels on
    // the spot instead.
    if (bitmap_ || pending_ || !maker_ || !Application::instance) return;
    pending_ = std::make_shared<Pending>(maker_);
    // The job shares ownership of the Pending and does not touch the sprite, so the sprite may be
    // destroyed while the job is queued.
    Application::instance->worker().Post([pending = pending_] { pending->Make(); });
}

const std::shared_ptr<Bitmap>& Sprite::bitmap() const {
    // Going through the pending job first keeps the maker from running twice. If that job produced
    // nothing, the next call falls through to maker_ on the calling thread. bitmap_ and pending_
    // are changed here without a lock, so a sprite must stay on one thread.
    if (!bitmap_ && pending_) {
        bitmap_ = pending_->Take();
        pending_.reset();
    } else if (!bitmap_ && maker_) {
        bitmap_ = maker_();
    }
    return bitmap_;
}

bool Color::Parse(const char* text, Color& out) {
    if (!text) return false;
    if (*text == '#') ++text;
    size_t n = std::strlen(text);
    // The leading # is optional, but the digits must number 6 or 8. out is written only on
    // success.
    if (n != 6 && n != 8) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * 16 + uint32_t(d);
    }
    // Six digits mean opaque: FF8000 becomes 0xFF8000FF, with alpha in the lowest byte.
    if (n == 6) v = (v << 8) | 0xFF;
    out = Color::Rgba8(v);
    return true;
}

// ---- text metrics --------------------------------------------------------------------------------------

namespace {
// Used until a backend installs real font metrics: a fixed advance per character.
class ApproxMetrics : public TextMetrics {
public:
    float Width(const std::string& s, float fontSize, bool bold) const override {
        size_t chars = 0;
        // Skipping UTF-8 continuation bytes (10xxxxxx) counts characters rather than bytes. Four
        // characters at size 20 measure 4 * 20 * 0.55 = 44.
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++chars;
        return float(chars) * fontSize * (bold ? 0.6f : 0.55f);
    }
    float LineHeight(float fontSize) const override { return fontSize * 1.2f; }
};
const ApproxMetrics g_approx;
const TextMetrics* g_metrics = &g_approx;
}  // namespace

const TextMetrics& TextMetrics::Get() { return *g_metrics; }
// The pointer is kept but not owned: the metrics must outlive their use, or be replaced first.
// Null restores the approximation.
void TextMetrics::Set(const TextMetrics* m) { g_metrics = m ? m : &g_approx; }

// Splits at newlines first, then wraps each paragraph greedily at spaces. The result has at least
// one line, even for empty text, and blank paragraphs stay as empty lines. With wrap off or no
// positive width, only newlines split.
std::vector<std::string> WrapText(const std::string& text, float fontSize, bool bold, float width, bool wrap) {
    const TextMetrics& m = TextMetrics::Get();
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (!wrap || width <= 0 || m.Width(para, fontSize, bold) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            size_t i = 0;
            // After a trailing space i equals the size; substr then gives an empty word and the
            // missing next space ends the loop.
            while (i <= para.size()) {
                size_t sp = para.find(' ', i);
                std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
                std::string candidate = line.empty() ? word : line + " " + word;
                // With 11 units per character and a width of 60, "one two" measures 77, so "one"
                // is pushed and "two" starts the next line.
                if (!line.empty() && m.Width(candidate, fontSize, bold) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                // A single word wider than the line is split by characters.
                while (m.Width(line, fontSize, bold) > width && line.size() > 1) {
                    size_t cut = line.size();
                    while (cut > 1 && m.Width(line.substr(0, cut), fontSize, bold) > width) {
                        // The cut also backs over UTF-8 continuation bytes, towards the start of a
                        // character.
                        --cut;
                        while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                    }
                    lines.push_back(line.substr(0, cut));
                    // The remainder stays open, so following words can still join it.
                    line = line.substr(cut);
                }
                if (sp == std::string::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

// ---- Image -----------------------------------------------------------------------------------------------

void Image::Draw(DrawList& out, const DrawState& st) const {
    Rect r = gameObject()->WorldRect();
    Color c = color * tint;
    c.a *= st.alpha;
    if (c.a <= 0.001f || r.w <= 0 || r.h <= 0) return;
    DrawCommand cmd;
    cmd.color = c;
    // Spinning about the vertical axis is drawn as a horizontal squeeze: 60 degrees gives 0.5, 90
    // gives about 0, and beyond that the value turns negative.
    cmd.squeezeX = std::cos(rect().rotationY * 3.14159265f / 180.f);
    cmd.rotation = rect().rotationZ;
    if (!sprite) {
        cmd.kind = DrawCommand::Kind::Rect;
        cmd.radius = cornerRadius;
        cmd.outline = outline;
        if (type == Type::Filled) {
            float f = Clamp01(fillAmount);
            if (fillMethod == FillMethod::Horizontal) {
                // The shift must come before the shrink because it uses the full width. At a
                // quarter full from the end, x = 0 and w = 200 become x = 150 and w = 50.
                if (fillFromEnd) r.x += r.w * (1 - f);
                r.w *= f;
            } else {
                if (fillFromEnd) r.y += r.h * (1 - f);
                r.h *= f;
            }
            // An empty bar draws nothing (a rectangle of no width would still come out one pixel wide).
            if (r.w <= 0 || r.h <= 0) return;
        }
        cmd.rect = r;
        out.commands.push_back(std::move(cmd));
        return;
    }
    cmd.kind = DrawCommand::Kind::Image;
    cmd.sprite = sprite;
    cmd.sliced = type == Type::Sliced;
    if (preserveAspect && sprite->width() > 0 && sprite->height() > 0) {
        float aspect = float(sprite->width()) / float(sprite->height());
        // Fits the picture inside the rectangle and centres it: a square sprite in 200 x 100
        // becomes 100 x 100, moved right by 50.
        if (r.w / r.h > aspect) {
            float w = r.h * aspect;
            r.x += (r.w - w) / 2;
            r.w = w;
        } else {
            float h = r.w / aspect;
            r.y += (r.h - h) / 2;
            r.h = h;
        }
    }
    // Filling comes after the aspect fit, so it cuts the fitted picture. uv is cropped by the same
    // fraction as the rectangle, which uncovers the picture instead of squashing it: a quarter
    // filled from the end shows uv x from 0.75 to 1.
    if (type == Type::Filled) {
        float f = Clamp01(fillAmount);
        if (fillMethod == FillMethod::Horizontal) {
            if (fillFromEnd) {
                r.x += r.w * (1 - f);
                cmd.uv = {1 - f, 0, f, 1};
            } else {
                cmd.uv = {0, 0, f, 1};
            }
            r.w *= f;
        } else {
            // uv y runs from the top of the picture; the fill grows from the bottom.
            if (fillFromEnd) {
                r.y += r.h * (1 - f);
                cmd.uv = {0, 0, 1, f};
            } else {
                cmd.uv = {0, 1 - f, 1, f};
            }
            r.h *= f;
        }
    }
    cmd.rect = r;
    out.commands.push_back(std::move(cmd));
}

// ---- Label -----------------------------------------------------------------------------------------------

namespace {

// The colour names that rich text may use instead of a number.
bool NamedColor(const std::string& name, Color& out) {
    static constexpr std::pair<const char*, uint32_t> kNames[] = {
        {"black", 0x000000FF},  {"blue", 0x0000FFFF}, {"cyan", 0x00FFFFFF},    {"green", 0x008000FF},
        {"grey", 0x808080FF},   {"lime", 0x00FF00FF}, {"magenta", 0xFF00FFFF}, {"orange", 0xFFA500FF},
        {"purple", 0x800080FF}, {"red", 0xFF0000FF},  {"white", 0xFFFFFFFF},   {"yellow", 0xFFFF00FF},
    };
    for (const auto& [n, rgba] : kNames)
        if (name == n) {
            out = Color::Rgba8(rgba);
            return true;
        }
    return false;
}

}  // namespace

// Returns the text without its recognised tags. Each run holds a byte offset into that plain text
// and the colour in force from there on: "a<color=red>b</color>c" gives "abc" with runs at 0
// (base), 1 (red) and 2 (base).
std::string Label::StripMarkup(const std::string& text, Color base, std::vector<std::pair<size_t, Color>>* runs) {
    std::string plain;
    std::vector<Color> stack{base};
    if (runs) runs->push_back({0, base});
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i);
            if (close != std::string::npos) {
                std::string tag = text.substr(i + 1, close - i - 1);
                bool handled = true;
                if (tag.rfind("color=", 0) == 0) {
                    std::string val = tag.substr(6);
                    if (!val.empty() && (val.front() == '"' || val.front() == '\'')) val = val.substr(1);
                    if (!val.empty() && (val.back() == '"' || val.back() == '\'')) val.pop_back();
                    Color c;
                    if (Color::Parse(val.c_str(), c) || NamedColor(val, c)) {
                        // Scaling by the base alpha makes coloured words fade together with the
                        // rest of the label.
                        c.a *= base.a;
                        stack.push_back(c);
                    } else {
                        handled = false;
                    }
                } else if (tag == "/color") {
                    // The base colour is never popped, so a stray closing tag does no harm.
                    if (stack.size() > 1) stack.pop_back();
                } else if (tag == "b" || tag == "/b") {
                } else {
                    // An unrecognised tag or colour is kept as literal text, starting with its <
                    // below.
                    handled = false;
                }
                if (handled) {
                    if (runs) {
                        // Tags with no text between them overwrite the last run, so an offset does
                        // not appear twice.
                        if (!runs->empty() && runs->back().first == plain.size())
                            runs->back().second = stack.back();
                        else
                            runs->push_back({plain.size(), stack.back()});
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        plain += text[i++];
    }
    return plain;
}

Vec2 Label::PreferredSize(float width) const {
    std::string plain = richText ? StripMarkup(text_, color, nullptr) : text_;
    // A width of zero or less asks for the natural, unwrapped size. The result uses the unscaled
    // font size, whereas Draw applies the object's scale.
    auto lines = WrapText(plain, fontSize, bold, width, wrap && width > 0);
    const TextMetrics& m = TextMetrics::Get();
    float w = 0;
    for (auto& l : lines) w = std::max(w, m.Width(l, fontSize, bold));
    return {w, m.LineHeight(fontSize) * lineSpacing * float(lines.size())};
}

void Label::Draw(DrawList& out, const DrawState& st) const {
    if (text_.empty()) return;
    Color c = color * tint;
    c.a *= st.alpha;
    if (c.a <= 0.001f) return;
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Text;
    cmd.rect = gameObject()->WorldRect();
    cmd.color = c;
    if (richText) {
        // c already holds the tint and inherited alpha, so it serves as the base for the runs.
        cmd.text = StripMarkup(text_, c, &cmd.colorRuns);
    } else {
        cmd.text = text_;
        cmd.colorRuns = {{0, c}};
    }
    float scale = gameObject()->lossyScale().y;
    cmd.fontSize = fontSize * scale;
    if (bestFit) {
        // Shrink in steps until the wrapped text fits the height.
        const TextMetrics& m = TextMetrics::Get();
        float size = cmd.fontSize;
        // Each try wraps again, since smaller text breaks at other places. A size of 40 is tried
        // down to about 20.3; if even that does not fit, the loop ends with about 19, just under
        // half. The half-unit margins absorb rounding.
        for (int i = 0; i < 12; ++i) {
            auto lines = WrapText(cmd.text, size, bold, cmd.rect.w, wrap);
            float wmax = 0;
            for (auto& l : lines) wmax = std::max(wmax, m.Width(l, size, bold));
            if (m.LineHeight(size) * lineSpacing * float(lines.size()) <= cmd.rect.h + 0.5f &&
                wmax <= cmd.rect.w + 0.5f)
                break;
            size *= 0.94f;
            if (size < cmd.fontSize * 0.5f) break;
        }
        cmd.fontSize = size;
    }
    cmd.bold = bold;
    cmd.align = alignment;
    cmd.wrap = wrap;
    cmd.lineSpacing = lineSpacing;
    if (!clipToRect) {
        cmd.rect.x -= scrollX * gameObject()->lossyScale().x;
        out.commands.push_back(std::move(cmd));
        return;
    }
    DrawCommand push;
    push.kind = DrawCommand::Kind::PushClip;
    // The clip is taken from the rectangle before scrolling moves it, so the text slides beneath a
    // fixed window. Intersecting with the inherited clip keeps it inside any outer mask.
    push.rect = st.hasClip ? st.clip.Intersect(cmd.rect) : cmd.rect;
    out.commands.push_back(std::move(push));
    cmd.rect.x -= scrollX * gameObject()->lossyScale().x;
    out.commands.push_back(std::move(cmd));
    DrawCommand pop;
    pop.kind = DrawCommand::Kind::PopClip;
    out.commands.push_back(std::move(pop));
}

// ---- draw list -------------------------------------------------------------------------------------------

namespace {
void Walk(const GameObject* o, DrawList& out, DrawState st) {
    if (!o->activeSelf() || o->destroyed()) return;
    // Group alphas multiply down the tree: 0.5 inside 0.5 draws at 0.25.
    if (auto* g = o->GetComponent<CanvasGroup>()) st.alpha *= g->alpha;
    // Leaving before any clip is pushed keeps pushes and pops balanced.
    if (st.alpha <= 0.001f) return;
    for (auto& c : o->components()) {
        auto* gr = dynamic_cast<const Graphic*>(c.get());
        if (gr && gr->enabled()) gr->Draw(out, st);
    }
    // The object's own graphics are already drawn, so a mask clips its children only.
    bool clip = o->GetComponent<Mask>() != nullptr;
    if (clip) {
        DrawCommand push;
        push.kind = DrawCommand::Kind::PushClip;
        Rect r = o->WorldRect();
        // The pushed rectangle already includes the outer clips, and children inherit that same
        // intersection through st.
        push.rect = st.hasClip ? st.clip.Intersect(r) : r;
        st.hasClip = true;
        st.clip = push.rect;
        out.commands.push_back(std::move(push));
    }
    for (auto& ch : o->children()) Walk(ch.get(), out, st);
    // The pop has to follow the last child, or later siblings would be clipped too.
    if (clip) {
        DrawCommand pop;
        pop.kind = DrawCommand::Kind::PopClip;
        out.commands.push_back(std::move(pop));
    }
}
}  // namespace

void BuildDrawList(const World& world, DrawList& out) {
    // Later roots are drawn over earlier ones. Commands are appended, so out has to come in empty
    // for a fresh frame.
    for (auto& r : world.roots()) Walk(r.get(), out, DrawState{});
}

}  // namespace rv
