// The busy popup and the error popup, driven by clicks and the back key.
#include <gtest/gtest.h>

#include "client/services/ServicesTestSupport.h"
#include "services/Api.h"

using namespace rv;

using PopupTest = ServicesFixture;

TEST_F(PopupTest, BusyPopupShowsTextWithIndicatorAndAnExitOnlyWhenGivenOne) {
    Api::ShowBusy("TID_LoggingOut");
    app.RunFrame();
    EXPECT_EQ(BusyText(), Global::Text("TID_LoggingOut"));
    EXPECT_TRUE(driver.Visible("APIPopUp/Panel/LoadIndicator"));
    EXPECT_FALSE(driver.Visible("APIPopUp/Panel/ExitButton"));

    int exits = 0;
    ApiUI::ShowUI()->SetExitAction([&] { ++exits; });
    app.RunFrame();
    ASSERT_TRUE(driver.Click("APIPopUp/Panel/ExitButton")) << driver.lastError();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(ApiUI::IsShown());  // the popup stays; the action decides
    // A new text with the animation hides the exit again.
    ApiUI::ShowUI()->SetResponseMessage("again", true);
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("APIPopUp/Panel/ExitButton"));
    // The back key never closes the busy popup.
    driver.PressBack();
    app.RunFrame();
    EXPECT_TRUE(ApiUI::IsShown());
    ApiUI::Clean();
    app.RunFrame();
    EXPECT_FALSE(ApiUI::IsShown());
}

TEST_F(PopupTest, AMessageClosesTheBusyPopupAndTheLastMessageWins) {
    Api::ShowBusy("TID_DeleteUser");
    app.RunFrame();
    std::vector<std::string> ran;
    Api::ShowMessage("first", [&] { ran.push_back("first"); });
    Api::ShowMessage("second", [&] { ran.push_back("second"); });
    app.RunFrame();
    EXPECT_FALSE(ApiUI::IsShown());
    EXPECT_EQ(ErrorText(), "second");
    ASSERT_TRUE(driver.Click("APIErrorPopUp/Panel/Buttons/Ok")) << driver.lastError();
    app.RunFrame();
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_FALSE(ApiErrorUI::IsShown());
}

// A message reports what has happened: it has "Ok" alone, and the back key does what "Ok" does, so no way
// out of it skips what "Ok" does (leaving, say, a signed-out player on the main menu). Only a retry offers
// "Cancel", which, like the back key then, gives up without running it.
TEST_F(PopupTest, OkCancelAndBackEachDoTheirPart) {
    enum class Kind { Message, KeptMessage, Retry };
    struct Case {
        const char* what;
        Kind kind;
        std::function<bool()> act;
        int expectRuns;
        bool expectOpen;
    };
    auto ok = [&] { return driver.Click("APIErrorPopUp/Panel/Buttons/Ok"); };
    auto cancel = [&] { return driver.Click("APIErrorPopUp/Panel/Buttons/Cancel"); };
    auto back = [&] {
        driver.PressBack();
        return true;
    };
    std::vector<Case> cases = {
        {"Ok runs the callback and closes", Kind::Message, ok, 1, false},
        {"Ok can keep the popup open", Kind::KeptMessage, ok, 1, true},
        {"a message offers no Cancel", Kind::Message, [&] { return !cancel(); }, 0, true},
        {"Back on a message does what Ok does", Kind::Message, back, 1, false},
        {"Back on a kept message runs Ok and keeps it", Kind::KeptMessage, back, 1, true},
        {"Ok on a retry runs it", Kind::Retry, ok, 1, false},
        {"Cancel on a retry closes without running it", Kind::Retry, cancel, 0, false},
        {"Back on a retry closes without running it", Kind::Retry, back, 0, false},
    };
    for (auto& c : cases) {
        int runs = 0;
        if (c.kind == Kind::Retry)
            Api::ShowRetry("retry?", [&] { ++runs; });
        else
            Api::ShowMessage(
                "message", [&] { ++runs; }, c.kind == Kind::Message);
        app.RunFrame();
        EXPECT_EQ(driver.Visible("APIErrorPopUp/Panel/Buttons/Cancel"), c.kind == Kind::Retry) << c.what;
        EXPECT_TRUE(driver.Visible("APIErrorPopUp/Panel/Buttons/Ok")) << c.what;
        EXPECT_TRUE(c.act()) << c.what << ": " << driver.lastError();
        app.RunFrame();
        EXPECT_EQ(runs, c.expectRuns) << c.what;
        EXPECT_EQ(ApiErrorUI::IsShown(), c.expectOpen) << c.what;
        ApiErrorUI::OnDestroyUI();
        app.RunFrame();
    }
    // A message after a retry takes the retry's Cancel away again.
    Api::ShowRetry("retry?", [] {});
    Api::ShowMessage("done");
    app.RunFrame();
    EXPECT_FALSE(driver.Visible("APIErrorPopUp/Panel/Buttons/Cancel"));
}

TEST_F(PopupTest, ButtonsPlayTheClickAndTheButtonTextsAreInTheLanguage) {
    int clicks = 0;
    probe.onButtonClick = [&] { ++clicks; };
    Api::ShowRetry("hello", [] {});
    app.RunFrame();
    EXPECT_EQ(driver.Text("APIErrorPopUp/Panel/Buttons/Ok"), Global::Text("TID_Ok"));
    EXPECT_EQ(driver.Text("APIErrorPopUp/Panel/Buttons/Cancel"), Global::Text("TID_Cancel"));
    driver.Click("APIErrorPopUp/Panel/Buttons/Cancel");
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, AnOkCallbackThatShowsAnotherMessageKeepsThePopupForIt) {
    // A retry that fails at once shows its message in the same popup; closing it after the callback would
    // lose that message.
    Api::ShowMessage("first", [] { Api::ShowMessage("from the callback"); });
    app.RunFrame();
    driver.Click("APIErrorPopUp/Panel/Buttons/Ok");
    app.RunFrame();
    EXPECT_TRUE(ApiErrorUI::IsShown());
    EXPECT_EQ(ErrorText(), "from the callback");
}

TEST_F(PopupTest, StandardMessagesUseTheLanguageTexts) {
    Api::ShowConnectionMessage();
    EXPECT_EQ(ErrorText(), Global::ConnectionFailedText);
    EXPECT_EQ(Global::ConnectionFailedText, Global::Text("TID_FailedToConnect"));
    Api::ShowServerMessage();
    EXPECT_EQ(ErrorText(), Global::Text("TID_ServerError") + "\n" + Global::Text("TID_PleaseTryAgain"));
}
