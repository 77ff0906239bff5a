// The seat panel: log lines, the finishing-rate colours, the suit and chip, and the chat bubbles' queue.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/core/CoreTestSupport.h"
#include "core/PlayerProfile.h"

namespace rv {
namespace {

TEST(MessageList, FirstInFirstOut) {
    MessageList list;
    EXPECT_TRUE(list.IsMessageListEmpty());
    // An empty list gives an empty string instead of failing, so Pop may be called without
    // checking first.
    EXPECT_EQ(list.Pop(), "");
    list.Push("a");
    list.Push("b");
    EXPECT_EQ(list.Pop(), "a");
    EXPECT_EQ(list.Pop(), "b");
    EXPECT_TRUE(list.IsMessageListEmpty());
}

TEST(PlayerProfile, FinishingRateColours) {
    // The yellow is 235 and 4 out of 255 written as fractions, since the colours are compared for
    // equality.
    const Color red{1, 0, 0, 1}, orange{1, 0.5f, 0, 1}, yellow{1, 0.92156863f, 0.015686275f, 1},
        green{0, 1, 0, 1};
    // The cases sit on the limits: 50 is already orange, whereas 70 still is, and 95 is still
    // yellow. Only a rate above 95 is green.
    const std::pair<float, Color> cases[] = {{0, red},        {49.9f, red}, {50, orange},   {70, orange},
                                             {70.1f, yellow}, {95, yellow}, {95.5f, green}, {100, green}};
    for (auto [rate, colour] : cases)
        EXPECT_EQ(PlayerProfile::FinishRateColor(rate), colour) << rate;
}

// Builds just the parts of a panel that the log and the bubbles use. The name, rate mark, chip and
// suit are added by the tests that need them.
struct PanelFixture : test::CoreFixture {
    GameObject* obj = GameObject::Create("Panel");
    PlayerProfile* panel = Hooked(obj->AddComponent<PlayerProfile>());
    Label* log = GameObject::Create("Log", obj)->AddComponent<Label>();
    PanelFixture() {
        panel->log = log;
        panel->TextMessage = GameObject::Create("Text", obj);
        // The label must be the first child, because the emoji test reads the text through
        // child(0).
        GameObject::Create("Label", panel->TextMessage)->AddComponent<Label>();
        panel->EmojiMessage = GameObject::Create("Emoji", obj);
        GameObject::Create("Picture", panel->EmojiMessage)->AddComponent<Image>();
        app.RunFrame();
    }
};

TEST_F(PanelFixture, LogLineIsTheTextOfItsIdAndTheSuffix) {
    panel->SetLog("TID_Bet", " 9");
    EXPECT_EQ(log->text(), "[TID_Bet] 9");
    EXPECT_EQ(panel->LogTid(), "TID_Bet");
    EXPECT_EQ(panel->LogExtra(), " 9");
    // Leaving out the suffix clears the old one; " 9" must not stay behind the new text.
    panel->SetLog("TID_Passed");
    EXPECT_EQ(log->text(), "[TID_Passed]");
}

TEST_F(PanelFixture, ProfileRecordSetsNameAndRateMark) {
    panel->name = GameObject::Create("Name", obj)->AddComponent<Label>();
    panel->state = GameObject::Create("State", obj)->AddComponent<Image>();
    auto info = std::make_shared<ProfileInfo>();
    info->userName = "bob";
    info->finishedGamesPercentage = 95.5f;
    panel->SetProfileInfo(info);
    EXPECT_EQ(panel->name->text(), "bob");
    EXPECT_EQ(panel->state->color, (Color{0, 1, 0, 1}));
    // The panel keeps the very record it was given, not a copy.
    EXPECT_EQ(panel->profileInfo, info);
}

TEST_F(PanelFixture, SecondMessageWaitsForTheFirstBubblesFourSeconds) {
    panel->ShowMessage("hello");
    EXPECT_TRUE(panel->isMessageShow);
    EXPECT_EQ(panel->bubble(), "hello");
    const double shownAt = app.time();
    app.RunFor(1);
    panel->ShowMessage("again");
    // The second message neither replaces the first nor cuts its time short: the four seconds
    // below still count from shownAt.
    EXPECT_EQ(panel->bubble(), "hello");
    app.RunUntil([&] { return !panel->isMessageShow; }, 10);
    EXPECT_NEAR(app.time() - shownAt, 4, 0.05);
    // There is a short gap between bubbles. The old one is cleared first and the queue is read on
    // the following frame.
    EXPECT_EQ(panel->bubble(), "");
    app.RunFrame();  // the next frame takes it from the queue
    EXPECT_EQ(panel->bubble(), "again");
    EXPECT_EQ(std::count(hooks.sounds.begin(), hooks.sounds.end(), "<chat>"), 2);
}

TEST_F(PanelFixture, QueuedNumbersOneToEightComeBackAsEmojis) {
    panel->ShowMessage("first");
    // The queue holds plain text, so the emoji waits as "3" and is recognised by its number when
    // its turn comes. "9" is outside the range and comes out as text.
    panel->SetEmojiAndShow(3);  // queued as its number
    panel->ShowMessage("9");    // a number outside 1..8 stays text
    app.RunUntil([&] { return panel->bubble() == "3"; }, 10);
    EXPECT_TRUE(panel->EmojiMessage->activeSelf());
    EXPECT_FALSE(panel->TextMessage->activeSelf());
    app.RunUntil([&] { return panel->bubble() == "9"; }, 10);
    EXPECT_TRUE(panel->TextMessage->activeSelf());
    EXPECT_EQ(panel->TextMessage->child(0)->GetComponent<Label>()->text(), "9");
}

TEST_F(PanelFixture, DealerChipDropsTheWaitingMessages) {
    panel->ShowMessage("one");
    panel->ShowMessage("two");
    panel->SetChipStatus(true);
    EXPECT_TRUE(panel->chipActive());
    // Six seconds outlast the first bubble's four, so "two" would be on show by now if it were
    // still in the queue.
    app.RunFor(6);
    EXPECT_EQ(panel->bubble(), "");
    EXPECT_FALSE(panel->isMessageShow);
}

TEST_F(PanelFixture, SuitTakesTheChipsPlaceOnASeatThatIsNotTheDealer) {
    panel->chip = GameObject::Create("Chip", obj);
    panel->chip->SetLocalPosition({70, 30});
    panel->suit = GameObject::Create("Suit", obj)->AddComponent<Image>();
    panel->suit->gameObject()->SetLocalPosition({70, -30});
    // Start has to run after the suit is positioned and before ShowSuit moves it, or the wrong
    // place would be remembered.
    panel->Start();  // notes the suit's own place
    panel->SetChipStatus(false);
    // Without the dealer chip the suit moves from (70, -30) to the chip's place at (70, 30). The
    // missing picture does not affect the placing.
    panel->ShowSuit(nullptr);
    EXPECT_EQ(panel->suit->gameObject()->localPosition(), (Vec2{70, 30}));
    panel->SetChipStatus(true);
    panel->ShowSuit(nullptr);
    // The suit had been moved by the first call, so its own place must come from what Start noted
    // and not from where it stood.
    EXPECT_EQ(panel->suit->gameObject()->localPosition(), (Vec2{70, -30}));
    panel->HideSuit();
    EXPECT_FALSE(panel->suitShown());
}

}  // namespace
}  // namespace rv
