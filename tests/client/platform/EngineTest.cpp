// Objects, scenes, the screen pattern, the back key, templates, preferences and headless screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"

using namespace rv;
namespace fs = std::filesystem;

namespace {

std::string TempDir(const std::string& name) {
    std::string d = ::testing::TempDir() + "rv-" + name + "-" + std::to_string(::getpid());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

AppOptions Opts(const std::string& name) {
    AppOptions o;
    o.configDir = TempDir(name);
    return o;
}

class TestPopupUI : public Screen<TestPopupUI> {
public:
    static constexpr const char* Resource = "TestPopup";
    TestPopupUI() { registersForBack = true; }
    std::vector<std::string> pressed;
    static inline int backs = 0;  // outlives the screen, which closes itself on back
    void OnButtonPressed(const std::string& name) override { pressed.push_back(name); }
    void OnBackButtonPressed() override {
        ++backs;
        Close();
    }
};

class OtherPopupUI : public Screen<OtherPopupUI> {
public:
    static constexpr const char* Resource = "OtherPopup";
    OtherPopupUI() { registersForBack = true; }
    int backs = 0;
    void OnBackButtonPressed() override { ++backs; }
};

struct UiFixture : ::testing::Test {
    static void SetUpTestSuite() {
        Resources::AddSearchRoot(std::string(RUVAK_TEST_DIR) + "/client/platform/fixtures");
        RegisterScreen<TestPopupUI>("TestPopupUI");
        RegisterScreen<OtherPopupUI>("OtherPopupUI");
    }
    Application app{Opts("ui")};
    TestDriver driver{app};
    GameObject* uiRoot = nullptr;
    void SetUp() override {
        app.RegisterScene("Test", [this] {
            uiRoot = GameObject::Create("UIRoot");
            uiRoot->rect().anchorMin = {0, 0};
            uiRoot->rect().anchorMax = {1, 1};
            uiRoot->rect().sizeDelta = {0, 0};
            uiRoot->AddComponent<BackButtonsFunctionality>();
        });
        app.LoadScene("Test");
        app.RunFrame();
    }
};

TEST_F(UiFixture, ShowUITwiceGivesOneScreenAndAClosedScreenComesBackFresh) {
    TestPopupUI* a = TestPopupUI::ShowUI();
    TestPopupUI* b = TestPopupUI::ShowUI();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->gameObject()->parent(), uiRoot);
    EXPECT_EQ(uiRoot->childCount(), 1u);
    a->pressed.push_back("marker");
    a->Close();
    app.RunFrame();
    EXPECT_EQ(TestPopupUI::instance, nullptr);
    TestPopupUI* c = TestPopupUI::ShowUI();
    EXPECT_TRUE(c->pressed.empty());
    EXPECT_EQ(uiRoot->childCount(), 1u);
}

TEST_F(UiFixture, ButtonClickReachesTheScreenByName) {
    TestPopupUI* s = TestPopupUI::ShowUI();
    app.RunFrame();
    ASSERT_TRUE(driver.Click("TestPopup/Ok")) << driver.lastError();
    EXPECT_EQ(s->pressed, std::vector<std::string>{"Ok"});
    // A disabled button gets no click.
    s->Widget<Button>("Ok")->SetInteractable(false);
    driver.Click("TestPopup/Ok");
    EXPECT_EQ(s->pressed.size(), 1u);
}

TEST_F(UiFixture, BackKeyReachesOnlyTheTopmostRegisteredScreen) {
    // Nothing registered: nothing happens (and nothing breaks).
    driver.PressBack();
    TestPopupUI::backs = 0;
    OtherPopupUI* lower = OtherPopupUI::ShowUI();
    TestPopupUI::ShowUI();
    app.RunFrame();
    driver.PressBack();
    EXPECT_EQ(TestPopupUI::backs, 1);
    EXPECT_EQ(lower->backs, 0);
    app.RunFrame();
    EXPECT_EQ(TestPopupUI::instance, nullptr);  // it closed itself
    driver.PressBack();
    EXPECT_EQ(lower->backs, 1);
    // A hidden screen leaves the stack; shown again it registers again.
    lower->gameObject()->SetActive(false);
    driver.PressBack();
    EXPECT_EQ(lower->backs, 1);
    OtherPopupUI::ShowUI();
    driver.PressBack();
    EXPECT_EQ(lower->backs, 2);
}

TEST_F(UiFixture, MissingOrMalformedTemplateFailsNamingTheFile) {
    struct Case {
        const char* name;
        const char* expect;
    } cases[] = {
        {"NoSuchScreen", "screens/NoSuchScreen.json"},
        {"Malformed", "screens/Malformed.json"},
        {"Truncated", "screens/Truncated.json"},
        {"WrongType", "screens/WrongType.json"},
    };
    for (auto& c : cases) {
        try {
            Templates::Instantiate(c.name, uiRoot);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
    }
    // Templates given as text fail the same way, also on values of the wrong type or out of range.
    for (const char* text :
         {R"({"name": true})", R"({"children": [{"label": {"size": "big"}}]})",
          R"({"input": {"limit": 1e300}})", R"({"layout": {"type": "grid", "columns": 2.5}})"}) {
        try {
            Templates::InstantiateJson(text, uiRoot, "inline");
            ADD_FAILURE() << text << " did not fail";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find("inline"), std::string::npos) << e.what();
        }
    }
    app.RunFrame();
    EXPECT_EQ(uiRoot->childCount(), 0u);  // nothing half-built is left behind
}

TEST_F(UiFixture, TemplateRendersHeadlessToAPngOfTheRightSizeThatIsNotBlank) {
    TestPopupUI::ShowUI();
    app.RunFrame();
    std::string png = TempDir("shot") + "/popup.png";
    ASSERT_TRUE(driver.Screenshot(png, 640, 360));
    auto bmp = ImageCodec::LoadFile(png);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 640);
    EXPECT_EQ(bmp->height, 360);
    // The popup's colour is in the middle, the background at the corner, and the text adds more colours.
    std::set<uint32_t> colours(bmp->pixels.begin(), bmp->pixels.end());
    EXPECT_GT(colours.size(), 20u);
    EXPECT_NE(bmp->at(320, 180), bmp->at(2, 2));
}

struct Counter : Component {
    int* destroyed;
    explicit Counter(int* d) : destroyed(d) {}
    void OnDestroy() override { ++*destroyed; }
};

TEST(SceneTest, SceneChangeAtEndOfFrameDestroysWhatDoesNotSurvive) {
    Application app(Opts("scene"));
    int destroyed = 0;
    GameObject* keep = nullptr;
    GameObject* scene1Obj = nullptr;
    app.RegisterScene("One", [&] {
        scene1Obj = GameObject::Create("one");
        scene1Obj->AddComponent<Counter>(&destroyed);
        keep = GameObject::Create("keep");
        keep->AddComponent<Counter>(&destroyed);
        GameObject::DontDestroyOnLoad(keep);
    });
    app.RegisterScene("Two", [&] { GameObject::Create("two"); });
    app.LoadScene("One");
    app.RunFrame();
    ASSERT_NE(app.world().FindObject("one"), nullptr);

    struct Switcher : Component {
        void Update() override {
            Application::Get().LoadScene("Two");
            // Still the old scene for the rest of this frame.
            seenDuringFrame = World::Current()->FindObject("one") != nullptr;
            SetEnabled(false);
        }
        bool seenDuringFrame = false;
    };
    auto* sw = keep->AddComponent<Switcher>();
    app.RunFrame();
    EXPECT_TRUE(sw->seenDuringFrame);
    EXPECT_EQ(app.activeScene(), "Two");
    EXPECT_EQ(app.world().FindObject("one"), nullptr);
    EXPECT_NE(app.world().FindObject("keep"), nullptr);
    EXPECT_NE(app.world().FindObject("two"), nullptr);
    EXPECT_EQ(destroyed, 1);
}

struct Single : Component {
    static inline Single* instance = nullptr;
    ClassInstance<Single> slot{this, instance};
};

TEST(SceneTest, ClassInstanceIsClearedWhenItsObjectIsDestroyed) {
    Application app(Opts("inst"));
    GameObject* o = GameObject::Create("s");
    auto* s = o->AddComponent<Single>();
    EXPECT_EQ(Single::instance, s);
    auto* second = GameObject::Create("s2")->AddComponent<Single>();
    EXPECT_EQ(Single::instance, s);  // set only while empty
    GameObject::Destroy(o);
    app.RunFrame();
    EXPECT_EQ(Single::instance, nullptr);
    (void)second;
}

TEST(PrefsTest, RoundTripOfTypedKeys) {
    std::string dir = TempDir("prefs");
    {
        Prefs p(dir);
        p.SetInt("LanguageSet", 1);
        p.SetFloat("SoundValue", 0.25f);
        p.SetString("CurrentLanguage", "Swedish");
        p.SetString("Quote", "a \"b\" \\ c\nd");
        EXPECT_TRUE(p.Save());
    }
    Prefs p(dir);
    EXPECT_EQ(p.GetInt("LanguageSet"), 1);
    EXPECT_FLOAT_EQ(p.GetFloat("SoundValue"), 0.25f);
    EXPECT_EQ(p.GetString("CurrentLanguage"), "Swedish");
    EXPECT_EQ(p.GetString("Quote"), "a \"b\" \\ c\nd");
    EXPECT_EQ(p.GetInt("Missing", 7), 7);
    EXPECT_EQ(p.GetInt("CurrentLanguage", 3), 3);  // a key of another type reads as the default
    EXPECT_EQ(fs::status(p.path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST(PrefsTest, CorruptFileIsReportedOnceAndReplaced) {
    std::string dir = TempDir("corrupt");
    std::ofstream(dir + "/prefs.json") << "{ \"LanguageSet\": {\"type\": \"int\", \"value\": ";
    int errors = 0;
    auto prev = Log::SetSink([&](Log::Level l, std::string_view) { errors += l == Log::Level::Error; });
    {
        Prefs p(dir);
        EXPECT_EQ(p.GetInt("LanguageSet", 0), 0);
        p.SetInt("firstTime", 1);
    }
    {
        Prefs p(dir);
        EXPECT_EQ(p.GetInt("firstTime"), 1);
    }
    Log::SetSink(prev);
    EXPECT_EQ(errors, 1);
}

TEST(InputTest, SwipeAndClickThroughTheEventSystem) {
    Application app(Opts("input"));
    TestDriver d(app);
    struct Pad : Component, IPointerDownHandler, IPointerUpHandler {
        int downs = 0, ups = 0;
        void OnPointerDown(const PointerEventData&) override { ++downs; }
        void OnPointerUp(const PointerEventData&) override { ++ups; }
    };
    GameObject* card = GameObject::Create("Card");
    card->SetSize({100, 150});
    card->AddComponent<Image>();
    auto* pad = card->AddComponent<Pad>();
    // Something drawn on top takes the press.
    GameObject* cover = GameObject::Create("Cover");
    cover->SetSize({50, 50});
    cover->AddComponent<Image>();
    app.RunFrame();
    EXPECT_FALSE(d.Click("Card"));
    EXPECT_NE(d.lastError().find("Cover"), std::string::npos);
    cover->SetActive(false);
    EXPECT_TRUE(d.SwipeUp("Card", 80));
    EXPECT_EQ(pad->downs, 1);
    EXPECT_EQ(pad->ups, 1);
    EXPECT_GT(Input::PointerPosition().y, 70.f);
}

}  // namespace

namespace {
struct PauseProbe : Component {
    std::vector<bool> seen;
    void OnApplicationPause(bool paused) override { seen.push_back(paused); }
};

TEST(PauseTest, EveryActiveComponentHearsOfEachChangeOnce) {
    Application app(Opts("pause"));
    auto* a = GameObject::Create("a")->AddComponent<PauseProbe>();
    GameObject* hidden = GameObject::Create("b");
    auto* b = hidden->AddComponent<PauseProbe>();
    hidden->SetActive(false);
    app.RunFrame();
    app.SetPaused(true);
    app.SetPaused(true);
    app.SetPaused(false);
    EXPECT_EQ(a->seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(b->seen.empty());
}
}  // namespace

namespace {
// Every launch of the program begins with the random source in the same state; the application's start
// must replace it with one of its own, different at every start.
TEST(RandomTest, EveryApplicationStartSeedsTheGeneralRandomSourceAfresh) {
    Random::InitState(42);
    const uint64_t replayed = Random::NextU64();
    std::vector<uint64_t> firstDraws;
    for (int start = 0; start < 2; ++start) {
        Random::InitState(42);
        Application app(Opts("random"));
        firstDraws.push_back(Random::NextU64());
    }
    EXPECT_NE(firstDraws[0], replayed);
    EXPECT_NE(firstDraws[1], replayed);
    EXPECT_NE(firstDraws[0], firstDraws[1]);
    // A replay seeds it again after the start and gets its sequence.
    Application app(Opts("random"));
    Random::InitState(42);
    EXPECT_EQ(Random::NextU64(), replayed);
}
}  // namespace

namespace {
// A long address in an input field stays inside the field: its text is clipped to the field's text box,
// and while typing it scrolls so that the caret stays in view; Home brings the start back.
TEST(InputTest, LongTextIsClippedToTheFieldAndScrollsToKeepTheCaretInView) {
    Application app(Opts("input-field"));
    TestDriver d(app);
    GameObject* root = Templates::InstantiateJson(R"({"name": "Form", "anchor": "stretch", "children": [
        {"name": "Email", "anchor": "center", "size": [440, 64], "image": {"color": "#0A2D20FF"},
         "input": {"text": "Text", "contentType": "email"}, "children": [
            {"name": "Text", "anchor": "stretch", "size": [-36, 0],
             "label": {"text": "", "size": 26, "align": "left", "wrap": false}}]}]})",
                                                  nullptr, "input form");
    app.RunFrame();
    Label* label = root->Find("Email/Text")->GetComponent<Label>();
    const Rect box = label->gameObject()->WorldRect();
    // Where the text of the field is drawn, the clip it is drawn in (none: unclipped) and the caret's place.
    struct Drawn {
        Rect textRect;
        std::optional<Rect> clip;
        std::string text;
        float caretX;
    };
    auto drawn = [&] {
        DrawList list;
        BuildDrawList(app.world(), list);
        std::optional<Rect> clip;
        for (const DrawCommand& c : list.commands) {
            if (c.kind == DrawCommand::Kind::PushClip) clip = c.rect;
            if (c.kind == DrawCommand::Kind::PopClip) clip.reset();
            if (c.kind == DrawCommand::Kind::Text && c.text == label->text()) {
                size_t caret = c.text.find('|');
                std::string before = c.text.substr(0, caret == std::string::npos ? 0 : caret);
                return Drawn{c.rect, clip, c.text,
                             c.rect.x + TextMetrics::Get().Width(before, c.fontSize, c.bold)};
            }
        }
        ADD_FAILURE() << "the field's text was not drawn";
        return Drawn{};
    };
    auto inside = [](const Rect& inner, const Rect& outer) {
        return inner.x >= outer.x - 0.5f && inner.x + inner.w <= outer.x + outer.w + 0.5f &&
               inner.y >= outer.y - 0.5f && inner.y + inner.h <= outer.y + outer.h + 0.5f;
    };

    const std::string address = "first.second.third@example.com";  // 30 characters
    ASSERT_EQ(address.size(), 30u);
    ASSERT_TRUE(d.Type("Form/Email", address)) << d.lastError();
    ASSERT_GT(TextMetrics::Get().Width(address + "|", label->fontSize, label->bold), box.w)
        << "the address must be wider than the field for this test";
    Drawn typing = drawn();
    ASSERT_TRUE(typing.clip.has_value()) << "the text is not clipped";
    EXPECT_TRUE(inside(*typing.clip, box));
    EXPECT_GE(typing.caretX, typing.clip->x);
    EXPECT_LE(typing.caretX, typing.clip->x + typing.clip->w);
    EXPECT_LT(typing.textRect.x, box.x) << "the text did not scroll to show the caret at its end";

    d.PressKey(Key::Home);
    Drawn home = drawn();
    EXPECT_FLOAT_EQ(home.textRect.x, box.x);
    EXPECT_FLOAT_EQ(home.caretX, box.x);
    // Moving right along the text keeps the caret in view all the way to the end.
    for (size_t i = 0; i < address.size(); ++i) {
        d.PressKey(Key::Right);
        Drawn step = drawn();
        EXPECT_GE(step.caretX, box.x - 0.5f) << i;
        EXPECT_LE(step.caretX, box.x + box.w + 0.5f) << i;
    }
    // Not being edited, the field shows the start of its text, still clipped.
    d.PressKey(Key::Enter);
    Drawn idle = drawn();
    EXPECT_EQ(idle.text, address);
    EXPECT_FLOAT_EQ(idle.textRect.x, box.x);
    ASSERT_TRUE(idle.clip.has_value());
    EXPECT_TRUE(inside(*idle.clip, box));
}
}  // namespace

namespace {
// Each link's Start makes the next link, `left` more after itself.
struct StartChain : Component {
    int left;
    int* started;
    StartChain(int l, int* s) : left(l), started(s) {}
    void Start() override {
        ++*started;
        if (left > 0) GameObject::Create("link")->AddComponent<StartChain>(left - 1, started);
    }
};
// Each link's OnDestroy destroys the next one.
struct DestroyChain : Component {
    GameObject* next = nullptr;
    int* destroyed;
    explicit DestroyChain(int* d) : destroyed(d) {}
    void OnDestroy() override {
        ++*destroyed;
        if (next) GameObject::Destroy(next);
    }
};

// An OnDestroy that destroys an object made before it and makes a new one.
struct Replacer : Component {
    GameObject* victim = nullptr;
    void OnDestroy() override {
        GameObject::Destroy(victim);
        GameObject::Create("made");
    }
};

// Whatever an OnDestroy destroys hears its own OnDestroy before it is freed, and what it makes survives.
TEST(SceneTest, WhatAnOnDestroyDestroysHearsItsOwnOnDestroyAndWhatItMakesStays) {
    Application app(Opts("ondestroy"));
    int destroyed = 0;
    GameObject* victim = GameObject::Create("victim");
    victim->AddComponent<Counter>(&destroyed);
    GameObject::Create("victim-child", victim)->AddComponent<Counter>(&destroyed);
    GameObject* replacer = GameObject::Create("replacer");
    replacer->AddComponent<Replacer>()->victim = victim;
    app.RunFrame();
    GameObject::Destroy(replacer);
    app.RunFrame();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(app.world().FindObject("victim"), nullptr);
    EXPECT_EQ(app.world().FindObject("replacer"), nullptr);
    EXPECT_NE(app.world().FindObject("made"), nullptr);
}

// Top-level objects, each of whose OnDestroy destroys the next one.
GameObject* MakeDestroyChain(int links, int* count) {
    GameObject* first = nullptr;
    DestroyChain* previous = nullptr;
    for (int k = 0; k < links; ++k) {
        GameObject* o = GameObject::Create("link");
        auto* link = o->AddComponent<DestroyChain>(count);
        if (previous) previous->next = o;
        previous = link;
        if (!first) first = o;
    }
    return first;
}

// The frame gives up on Start and OnDestroy chains after a fixed number of rounds, and says so; a chain
// within the bound runs to its end in one frame without a word.
TEST(SceneTest, StartAndDestroyChainsEndWithinAFrameOrAreReported) {
    struct Case {
        const char* what;
        bool destroy;
        int links;
        bool reported;
    };
    const Case cases[] = {
        {"short Start chain", false, 5, false},
        {"Start chain longer than the bound", false, 40, true},
        {"short OnDestroy chain", true, 6, false},
        {"OnDestroy chain longer than the bound", true, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Application app(Opts("chains"));
        std::vector<std::string> errors;
        auto prev = Log::SetSink([&](Log::Level l, std::string_view line) {
            if (l == Log::Level::Error) errors.emplace_back(line);
        });
        int count = 0;
        if (c.destroy) {
            GameObject* first = MakeDestroyChain(c.links, &count);
            app.RunFrame();
            GameObject::Destroy(first);
        } else {
            GameObject::Create("link")->AddComponent<StartChain>(c.links - 1, &count);
        }
        app.RunFrame();
        Log::SetSink(prev);
        EXPECT_EQ(count == c.links, !c.reported) << count << " of " << c.links << " links in one frame";
        ASSERT_EQ(errors.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_NE(errors[0].find("rounds"), std::string::npos) << errors[0];
        }
    }
}
}  // namespace
