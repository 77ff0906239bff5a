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

TEST_F(PopupTest, OkCancelAndBackEachDoTheirPart) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool destroyOnAction;
        int expectRuns;
        bool expectOpen;
    };
    std::vector<Case> cases = {
        {"Ok runs the callback and closes", [&] { driver.Click("APIErrorPopUp/Panel/Buttons/Ok"); }, true, 1,
         false},
        {"Ok can keep the popup open", [&] { driver.Click("APIErrorPopUp/Panel/Buttons/Ok"); }, false, 1,
         true},
        {"Cancel closes without running it", [&] { driver.Click("APIErrorPopUp/Panel/Buttons/Cancel"); },
         true, 0, false},
        {"Back closes without running it", [&] { driver.PressBack(); }, true, 0, false},
    };
    int clicks = 0;
    probe.onButtonClick = [&] { ++clicks; };
    for (auto& c : cases) {
        int runs = 0;
        Api::ShowMessage(
            "message", [&] { ++runs; }, c.destroyOnAction);
        app.RunFrame();
        clicks = 0;
        c.act();
        app.RunFrame();
        EXPECT_EQ(runs, c.expectRuns) << c.what;
        EXPECT_EQ(ApiErrorUI::IsShown(), c.expectOpen) << c.what;
        ApiErrorUI::OnDestroyUI();
        app.RunFrame();
    }
    EXPECT_FALSE(ApiErrorUI::IsShown());
}

TEST_F(PopupTest, ButtonsPlayTheClickAndTheButtonTextsAreInTheLanguage) {
    int clicks = 0;
    probe.onButtonClick = [&] { ++clicks; };
    Api::ShowMessage("hello");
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
