// Every screen of the start-up and menu scenes, in English and in Swedish: each builds from its template,
// and every label's text fits its box without running into another label of the same screen, under a
// picture drawn over it or into a control. With
// RUVAK_SCREENSHOT_DIR set, a 1280x720 picture of each is written there (docs/screenshots is made this way);
// otherwise only two are drawn, to check that drawing works, since encoding pictures is slow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_set>

#include "client/screens/ScreensTestSupport.h"
#include "platform/Resources.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/GameScenes.h"
#include "screens/account/CreateNewAccountUI.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/ForgotPasswordUI.h"
#include "screens/account/LogOutUI.h"
#include "screens/account/LoginUI.h"
#include "screens/account/TransferOldAccountUI.h"
#include "screens/common/ConfirmPopupUI.h"
#include "screens/common/InfoUI.h"
#include "screens/common/QuitGamePopUpUI.h"
#include "screens/common/UiCommon.h"
#include "screens/common/WaitingUI.h"
#include "screens/menu/AboutUsUI.h"
#include "screens/menu/CreditsUI.h"
#include "screens/menu/LanguageSelectUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/menu/NotAvailableUI.h"
#include "screens/menu/RateUsUI.h"
#include "screens/menu/SettingsUI.h"
#include "screens/menu/TutorialUI.h"
#include "screens/startup/MenuScenes.h"
#include "screens/startup/NoNetwork.h"
#include "screens/startup/SplashUI.h"
#include "services/Api.h"
#include "services/Global.h"

using namespace rv;

namespace {

// The text's box as labels draw it: the wrapped block placed by the label's alignment.
Rect TextBox(const Label& l, const std::string& text, float size, const Rect& r) {
    const TextMetrics& m = TextMetrics::Get();
    auto lines = WrapText(text, size, l.bold, r.w, l.wrap);
    float lineH = m.LineHeight(size) * l.lineSpacing;
    float total = lineH * float(lines.size());
    float wmax = 0;
    for (auto& line : lines)
        wmax = std::max(wmax, m.Width(line, size, l.bold));
    int col = int(l.alignment) % 3, row = int(l.alignment) / 3;
    float top = row == 0 ? r.y + r.h : row == 1 ? r.y + r.h / 2 + total / 2 : r.y + total;
    float left = col == 0 ? r.x : col == 1 ? r.x + (r.w - wmax) / 2 : r.x + r.w - wmax;
    return {left, top - total, wmax, total};
}

// The font size a label ends up drawn at (best-fit labels shrink, down to half).
float DrawnSize(const Label& l, const std::string& text, const Rect& r) {
    float size = l.fontSize * l.gameObject()->lossyScale().y;
    if (!l.bestFit) return size;
    const TextMetrics& m = TextMetrics::Get();
    float s = size;
    for (int i = 0; i < 12; ++i) {
        auto lines = WrapText(text, s, l.bold, r.w, l.wrap);
        float wmax = 0;
        for (auto& line : lines)
            wmax = std::max(wmax, m.Width(line, s, l.bold));
        if (m.LineHeight(s) * l.lineSpacing * float(lines.size()) <= r.h + 0.5f && wmax <= r.w + 0.5f) break;
        s *= 0.94f;
        if (s < size * 0.5f) break;
    }
    return s;
}

// Distinct colours of the picture, counted up to `limit`.
size_t DistinctColours(const Bitmap& bmp, size_t limit) {
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i < bmp.pixels.size() && seen.size() < limit; i += 7)
        seen.insert(bmp.pixels[i]);
    return seen.size();
}

struct Placed {
    Rect box;
    std::string path;
    size_t order;  // drawing order within the screen
};

bool IsAncestor(const GameObject* a, const GameObject* of) {
    for (const GameObject* o = of->parent(); o; o = o->parent())
        if (o == a) return true;
    return false;
}

// The opacity that the canvas groups above an object leave it.
float GroupAlpha(const GameObject* o) {
    float a = 1;
    for (; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>()) a *= g->alpha;
    return a;
}

// What the masks above an object leave visible of a rectangle.
Rect Masked(const GameObject* o, Rect r) {
    for (const GameObject* p = o->parent(); p; p = p->parent())
        if (p->GetComponent<Mask>()) r = r.Intersect(p->WorldRect());
    return r;
}

// The parts of the screen a picture covers as it is drawn: its turned rectangle's bounds, or, for an
// outline, its four edges.
std::vector<Rect> Covered(const Image& img) {
    DrawList list;
    DrawState st;
    st.alpha = GroupAlpha(img.gameObject());
    img.Draw(list, st);
    std::vector<Rect> out;
    for (const DrawCommand& c : list.commands) {
        Rect r = c.rect;
        if (c.squeezeX != 1) {
            float w = r.w * std::fabs(c.squeezeX);
            r = {r.x + (r.w - w) / 2, r.y, w, r.h};
        }
        if (c.rotation != 0) {
            float a = c.rotation * 3.14159265f / 180.f, cs = std::fabs(std::cos(a)),
                  sn = std::fabs(std::sin(a));
            Vec2 m = r.Center();
            float w = r.w * cs + r.h * sn, h = r.w * sn + r.h * cs;
            r = {m.x - w / 2, m.y - h / 2, w, h};
        }
        if (c.kind == DrawCommand::Kind::Rect && c.outline > 0 && c.rotation == 0) {
            float t = c.outline;
            out.push_back({r.x, r.y, r.w, t});
            out.push_back({r.x, r.y + r.h - t, r.w, t});
            out.push_back({r.x, r.y, t, r.h});
            out.push_back({r.x + r.w - t, r.y, t, r.h});
        } else {
            out.push_back(r);
        }
    }
    for (Rect& r : out)
        r = Masked(img.gameObject(), r);
    return out;
}

bool Overlap(const Rect& a, const Rect& b) {
    Rect o = a.Intersect(b);
    return o.w * o.h >= 4.f;
}

// Every shown label of one screen fits its box; no two texts of the screen overlap, and no text runs under
// a picture drawn over it or into a control (button, toggle, input field) that it is not part of.
void CheckLabels(GameObject* screen, const std::string& where) {
    std::vector<Graphic*> graphics;
    screen->GetComponentsInChildren(graphics, false);
    std::vector<Placed> placed;
    std::vector<Label*> shownLabels;
    for (size_t order = 0; order < graphics.size(); ++order) {
        auto* l = dynamic_cast<Label*>(graphics[order]);
        if (!l || !l->isActiveAndEnabled() || l->text().empty() || GroupAlpha(l->gameObject()) <= 0.001f)
            continue;
        std::vector<std::pair<size_t, Color>> runs;
        std::string text = l->richText ? Label::StripMarkup(l->text(), Color::White(), &runs) : l->text();
        Rect r = l->gameObject()->WorldRect();
        float size = DrawnSize(*l, text, r);
        Rect box = TextBox(*l, text, size, r);
        std::string path = l->gameObject()->Path();
        // A clipped label (an input field's text) shows what fits and scrolls the rest.
        if (l->clipToRect) box = box.Intersect(r);
        EXPECT_LE(box.w, r.w + 1) << where << ": '" << text << "' is wider than " << path;
        EXPECT_LE(box.h, r.h + 1) << where << ": '" << text << "' is taller than " << path;
        EXPECT_GE(box.x, -641.f) << where << ": " << path << " leaves the screen";
        EXPECT_LE(box.x + box.w, 641.f) << where << ": " << path << " leaves the screen";
        placed.push_back({Masked(l->gameObject(), box), path, order});
        shownLabels.push_back(l);
    }
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            Rect o = placed[i].box.Intersect(placed[j].box);
            EXPECT_LT(o.w * o.h, 4.f) << where << ": " << placed[i].path << " runs into " << placed[j].path;
        }
    for (size_t order = 0; order < graphics.size(); ++order) {
        auto* img = dynamic_cast<Image*>(graphics[order]);
        if (!img || !img->isActiveAndEnabled()) continue;
        const GameObject* o = img->gameObject();
        const bool control =
            o->GetComponent<Button>() || o->GetComponent<Toggle>() || o->GetComponent<InputField>();
        auto covered = Covered(*img);
        for (size_t i = 0; i < placed.size(); ++i) {
            const GameObject* lo = shownLabels[i]->gameObject();
            // A picture drawn before the text is its background, unless it is a control the text is not
            // part of.
            bool over = order > placed[i].order && lo != o;
            bool into = control && lo != o && !IsAncestor(o, lo);
            if (!over && !into) continue;
            for (const Rect& c : covered)
                EXPECT_FALSE(Overlap(placed[i].box, c)) << where << ": " << placed[i].path << " runs "
                                                        << (over ? "under " : "into ") << o->Path();
        }
    }
}

struct Case {
    std::string name;
    std::function<void()> show;
};

struct MenuScreens : ::testing::Test {
    Application app{test::Options("menus")};
    TestDriver driver{app};
    std::string dir;
    bool allPictures = false;

    void SetUp() override {
        const char* env = std::getenv("RUVAK_SCREENSHOT_DIR");
        allPictures = env && *env;
        dir = allPictures ? env : test::TempDir("menus-out");
        std::filesystem::create_directories(dir);
        test::LoadBlankMenuScene(app);
    }
    void TearDown() override { Global::LoadLanguage("English"); }

    GameObject* UIRoot() { return app.world().FindObject("UIRoot"); }
    void ClearScreens() {
        for (auto& c : UIRoot()->children())
            GameObject::Destroy(c.get());
        if (NoNetwork::instance) {
            NoNetwork::instance->SetEnabled(true);
            NoNetwork::instance->ShowHideNetworkError(false);
        }
        app.RunFrame();
    }
};

TEST_F(MenuScreens, EveryScreenFitsItsTextsInBothLanguagesAndIsPictured) {
    auto menuUnder = [](auto show) {
        return [show] {
            MainMenuUI::ShowUI();
            show();
        };
    };
    auto tutorialPage = [](int page) {
        return [page] {
            TutorialUI* t = TutorialUI::ShowUI();
            for (int i = 0; i < page; ++i)
                t->OnButtonPressed("Okay");
        };
    };
    std::vector<Case> cases = {
        {"splash", [] { SplashUI::ShowUI("TID_Loading", false); }},
        {"splash-language",
         [] {
             SplashUI::ShowUI("TID_Loading", false);
             LanguageSelectUI::ShowUI();
         }},
        {"splash-error",
         [] {
             SplashUI::ShowUI("TID_Loading", false);
             Api::ShowMessage(Api::ServerMessageText());
         }},
        {"login", [] { LoginUI::ShowUI(); }},
        {"login-notes",
         [] {
             LoginUI* l = LoginUI::ShowUI();
             l->checkUserNameText->SetText(ui::T("TID_CheckUserName"));
             l->checkPasswordText->SetText(ui::T("TID_CheckPassword"));
         }},
        {"create-account",
         [] {
             CreateNewAccountUI* c = CreateNewAccountUI::ShowUI();
             // An address longer than its field, being typed: it scrolls inside the field.
             c->emailInputField->ActivateInputField();
             c->emailInputField->SetText("first.second.third@Example.com");
             c->checkEmailText->SetText(ui::T("TID_InvalidEmail"));
             c->checkUserNameText->SetText(ui::T("TID_UsernameExists"));
             c->checkpasswordText->SetText(ui::T("TID_PasswordEmpty"));
             c->checkPrivacyText->SetText(ui::T("TID_PrivacyPolicyMustBeAccepted"));
         }},
        {"forgot-password",
         [] {
             LoginUI::ShowUI();
             ForgotPasswordUI::ShowUI()->checkEmailText->SetText(ui::T("TID_EmailEmpty"));
         }},
        {"transfer-account",
         [] {
             LoginUI::ShowUI();
             TransferOldAccountUI::ShowUI();
         }},
        {"main-menu", [] { MainMenuUI::ShowUI(); }},
        {"quit", menuUnder([] { QuitGamePopUpUI::ShowUI(); })},
        {"sign-out", menuUnder([] { LogOutUI::ShowUI(); })},
        {"delete-account", menuUnder([] { DeleteUserPopup::ShowUI(); })},
        {"confirm", menuUnder([] { ConfirmPopupUI::ShowUI()->SetDetails(ui::T("TID_LogOutQuestion")); })},
        {"rate-us", menuUnder([] { RateUsUI::ShowUI(); })},
        {"no-network", menuUnder([] {
             NoNetwork::instance->SetEnabled(false);  // shown although nobody is signed in here
             NoNetwork::instance->ShowHideNetworkError(true);
         })},
        {"waiting", menuUnder([] { WaitingUI::ShowUI(); })},
        {"not-available", [] { NotAvailableUI::ShowUI("TID_MenuStats", nullptr); }},
        {"settings", [] { SettingsUI::ShowUI(); }},
        {"about", [] { AboutUsUI::ShowUI(); }},
        {"credits", [] { CreditsUI::ShowUI(); }},
        {"info", [] { InfoUI::ShowUI(); }},
    };
    for (int page = 0; page < 8; ++page)
        cases.push_back({"tutorial-" + std::to_string(page + 1), menuUnder(tutorialPage(page))});

    std::set<std::string> pictured;
    for (const char* lang : {"English", "Swedish"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " (" + lang + ")");
            ClearScreens();
            Global::LoadLanguage(lang);
            c.show();
            driver.Advance(1.6);  // labels take the language, the loading dots move on
            RunLayout(app.world());
            for (auto& screen : UIRoot()->children())
                if (screen->activeSelf() && !screen->destroyed())
                    CheckLabels(screen.get(), c.name + " (" + lang + ")");
            // Tutorial pages other than a few are checked, not pictured.
            bool picture = c.name.rfind("tutorial-", 0) != 0 || c.name == "tutorial-1" ||
                           c.name == "tutorial-2" || c.name == "tutorial-5" || c.name == "tutorial-7";
            if (!allPictures) picture = c.name == "main-menu" || c.name == "tutorial-5";
            if (!picture) continue;
            std::string file = dir + "/menus-" + c.name + "-" + (lang[0] == 'E' ? "en" : "sv") + ".png";
            ASSERT_TRUE(driver.Screenshot(file, 1280, 720)) << file;
            auto bmp = ImageCodec::LoadFile(file);
            ASSERT_TRUE(bmp) << file;
            EXPECT_EQ(bmp->width, 1280);
            EXPECT_GT(DistinctColours(*bmp, 51), 50u) << file << " looks blank";
            pictured.insert(file);
        }
    }
    EXPECT_EQ(pictured.size(), allPictures ? 2 * (cases.size() - 4) : 4u);
}

}  // namespace
