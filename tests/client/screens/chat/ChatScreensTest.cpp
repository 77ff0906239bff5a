// The chat's screens without a network: the history rows (each name in its side's colour, the texts of the
// earlier quick messages in the current language, emoji rows), the panel (opened and closed by the chat
// button and the back key, its history bounded), the chat button's cool-down, and the eight emoji pictures.
#include <gtest/gtest.h>

#include "client/screens/ScreensTestSupport.h"
#include "core/PlayerProfile.h"
#include "online/ChatPhoton.h"
#include "platform/TestDriver.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "screens/art/EmojiArt.h"
#include "screens/art/Raster.h"
#include "screens/chat/ChatElement.h"
#include "screens/chat/ChatUI.h"
#include "screens/chat/TableChat.h"
#include "screens/common/ButtonCooldown.h"
#include "services/Global.h"

namespace rv {
namespace {

// Seats four players at a table without a network and checks what the chat panel makes of the rows
// handed to it. The local user comes first and the others follow in the order of play, which
// decides whether a name is shown in the own side's colour or the opponents'. The panel is reached
// through static functions and a shared instance, and the profile and language are global too, so
// the fixture sets them up before each test and puts them back afterwards. The cool-down test uses
// the same application with a button of its own, while the emoji test draws bitmaps without one.
struct ChatPanelTest : ::testing::Test {
    Application app{test::Options("chat")};
    TestDriver driver{app};
    ChatPhoton* chat = nullptr;

    void SetUp() override {
        test::LoadBlankMenuScene(app);
        Global::MyProfile = std::make_shared<ProfileInfo>();
        Global::MyProfile->userId = "1";
        Global::MyProfile->userName = "me";
        // The chat is attached to UIRoot, so the menu scene has to be loaded before this line.
        chat = TableChat::Create(World::Current()->FindObject("UIRoot"), nullptr);
        // The table from the local user on, in the order of play.
        std::vector<PlayerProfile*> panels;
        const char* names[] = {"me", "right", "partner", "left"};
        // Seat k gets the user id k + 1, so seat 0 has the id "1" of Global::MyProfile and counts
        // as the local user.
        for (int k = 0; k < 4; ++k) {
            auto* panel = GameObject::Create(std::string("Seat") + names[k])->AddComponent<PlayerProfile>();
            panel->profileInfo = std::make_shared<ProfileInfo>();
            panel->profileInfo->userId = std::to_string(k + 1);
            panel->profileInfo->userName = names[k];
            panels.push_back(panel);
        }
        chat->SetSeatPanels(panels);
        app.RunFrame();
    }
    void TearDown() override {
        Global::MyProfile = std::make_shared<ProfileInfo>();
        // The row test switches to Swedish, and the language is global, so it would otherwise
        // carry over into later tests.
        Global::LoadLanguage("English");
    }
};

TEST_F(ChatPanelTest, ARowNamesItsSenderInTheColourOfItsSideAndShowsItsMessage) {
    ChatUI* panel = ChatUI::ShowUI();
    struct Case {
        const char* name;
        const char* message;
        std::string text;
    };
    // The expected texts are looked up while the table below is built, so the language must be
    // switched before it.
    Global::LoadLanguage("Swedish");
    // Seats 0 and 2 are one side and get white; seats 1 and 3 get orange; a name that is not at
    // the table gets green. The first message holds a colon of its own, which must survive next to
    // the one that follows the name. The last one begins with a small letter and stays as written.
    const Case cases[] = {
        {"me", "Hi: all", "<color=#FFFFFFFF>me:</color> Hi: all"},
        {"partner", "Good game!", "<color=#FFFFFFFF>partner:</color> " + Global::Text("TID_Sorry")},
        {"right", "Ouch..", "<color=#FFAE00FF>right:</color> " + Global::Text("TID_Ouch")},
        {"left", "Thanks!", "<color=#FFAE00FF>left:</color> " + Global::Text("TID_Thanks")},
        {"right", "Good Hand!", "<color=#FFAE00FF>right:</color> " + Global::Text("TID_GoodHand")},
        {"left", "Come On..", "<color=#FFAE00FF>left:</color> " + Global::Text("TID_ComeOn")},
        {"me", "Good Luck!", "<color=#FFFFFFFF>me:</color> " + Global::Text("TID_GoodLuck")},
        {"stranger", "good game!", "<color=green>stranger:</color> good game!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChatElement* row = panel->AddHistoryRow(c.name, c.message);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->messageText->text(), c.text);
        EXPECT_EQ(row->nameText->text(), c.name);
        EXPECT_FALSE(row->simpleEmoji->gameObject()->activeSelf());
        EXPECT_EQ(row->savedType(), "C");
    }
    // The tilde marks an emoji and the number counts from 1, so "~4" picks Emoji[3]. The text then
    // holds just the coloured name, and the row is saved as type "E" where the text rows above
    // have "C".
    ChatElement* emoji = panel->AddHistoryRow("partner", "~4");
    EXPECT_EQ(emoji->messageText->text(), "<color=#FFFFFFFF>partner:</color> ");
    EXPECT_TRUE(emoji->simpleEmoji->gameObject()->activeSelf());
    EXPECT_EQ(emoji->simpleEmoji->sprite, panel->Emoji[3]->sprite) << "emoji 4 is the panel's fourth picture";
    EXPECT_EQ(emoji->saved(), "~4");
    EXPECT_EQ(emoji->savedType(), "E");
    // The emoji sits after the name, and the rows grow with their text.
    EXPECT_GT(emoji->imagePos->rect().anchoredPosition.x, -ChatElement::RowWidth + 30);
    // Two words of 200 letters make a text far longer than that of the first row, so this row's
    // minimum height must be the greater one.
    ChatElement* longRow = panel->AddHistoryRow("me", std::string(200, 'w') + " " + std::string(200, 'w'));
    auto height = [](ChatElement* r) { return r->gameObject()->GetComponent<LayoutElement>()->minHeight; };
    EXPECT_GT(height(longRow), height(panel->rows().front()));
}

TEST_F(ChatPanelTest, TheChatButtonAndTheBackKeyOpenAndCloseThePanelWhoseHistoryKeepsTheNewestRows) {
    EXPECT_FALSE(ChatUI::IsShown()) << "the panel is made hidden";
    ChatUI::Toggle();
    EXPECT_TRUE(ChatUI::IsShown());
    EXPECT_TRUE(driver.Visible("Chat/Panel/History/Empty"));
    ChatUI::Toggle();
    EXPECT_FALSE(ChatUI::IsShown());
    ChatUI::Toggle();
    driver.PressBack();
    // The back key is handled in a frame, so one has to run before the panel is checked.
    driver.Frame();
    EXPECT_FALSE(ChatUI::IsShown());

    // Rows come while the panel is hidden, too.
    for (int i = 1; i <= int(ChatUI::MaxHistoryRows) + 5; ++i)
        ChatUI::instance->AddHistoryRow("left", "m" + std::to_string(i));
    ChatUI::Toggle();
    driver.Frame();
    const auto& rows = ChatUI::instance->rows();
    ASSERT_EQ(rows.size(), ChatUI::MaxHistoryRows);
    // Five rows more than the limit were added, so m1 to m5 have been dropped and m6 is the oldest
    // left. The colour tags are stripped to compare the plain text.
    EXPECT_EQ(Label::StripMarkup(rows.front()->messageText->text(), Color::White(), nullptr), "left: m6");
    EXPECT_FALSE(driver.Visible("Chat/Panel/History/Empty"));
    // A blank text sends nothing and closes the panel; the button does not cool down for it.
    driver.Click("Chat/Panel/Send");
    EXPECT_FALSE(ChatUI::IsShown());
    EXPECT_EQ(ChatUI::instance->rows().size(), ChatUI::MaxHistoryRows);
}

TEST_F(ChatPanelTest, AButtonCoolsDownFillingUpAndTakesPressesAgainWhenFull) {
    GameObject* o = GameObject::Create("Button");
    auto* image = o->AddComponent<Image>();
    image->type = Image::Type::Filled;
    auto* button = o->AddComponent<Button>();
    app.RunFrame();
    // Only the image is passed in; the button that gets blocked is the one on the same object.
    ButtonCooldown::Launch(image, 3);
    EXPECT_FALSE(button->interactable());
    EXPECT_EQ(image->fillAmount, 0);
    app.RunFor(1.5);
    // Half of the 3 seconds have passed, so the fill is 1.5 / 3 = 0.5. The tolerance equals 0.15
    // seconds and allows for whole frames.
    EXPECT_NEAR(image->fillAmount, 0.5, 0.05);
    EXPECT_FALSE(button->interactable());
    ButtonCooldown::Launch(image, 3);
    EXPECT_EQ(image->fillAmount, 0) << "a new cool-down starts over";
    // By now 4.4 seconds have passed since the first launch but just 2.9 since the second. The
    // button must still be blocked, which shows that the first cool-down no longer counts. The
    // next 0.2 seconds bring the second one to 3.1, past its end.
    app.RunFor(2.9);
    EXPECT_FALSE(button->interactable());
    app.RunFor(0.2);
    EXPECT_TRUE(button->interactable());
    EXPECT_EQ(image->fillAmount, 1);
}

TEST(EmojiArt, EightDifferentFacesAndNothingForOtherNumbers) {
    std::vector<std::shared_ptr<Bitmap>> faces;
    for (int n = 1; n <= 8; ++n) {
        auto bmp = art::DrawEmoji(n, 64);
        ASSERT_EQ(bmp->width, 64);
        // The centre of the 64-pixel picture must be opaque and a pixel by the corner fully
        // transparent, which tells a round face from a filled square.
        EXPECT_EQ(art::Unpack(bmp->at(32, 32)).a, 1.f) << "emoji " << n << " is a solid face";
        EXPECT_EQ(art::Unpack(bmp->at(1, 1)).a, 0.f) << "emoji " << n << " is round";
        for (size_t k = 0; k < faces.size(); ++k)
            EXPECT_NE(faces[k]->pixels, bmp->pixels) << "emoji " << k + 1 << " and " << n;
        faces.push_back(bmp);
    }
    // 0 and 9 lie just outside the valid range of 1 to 8. They still yield a bitmap, with every
    // pixel zero, so a caller has no null to handle.
    for (int n : {0, 9}) {
        auto blank = art::DrawEmoji(n, 16);
        for (uint32_t p : blank->pixels)
            ASSERT_EQ(p, 0u) << n;
    }
}

}  // namespace
}  // namespace rv
