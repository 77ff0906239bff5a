/*
 * Fills and drives the results screen of a finished game. ShowUI creates it inactive, the two
 * SetData overloads supply the points and the players, and EnableScreen brings it to the front.
 * The players are kept as profiles, so Refresh can rewrite the names and the title after a
 * language change without the BasePlayer objects. Buttons arrive by name in OnButtonPressed, and
 * the back key takes the same path as "Home".
 */
#include "screens/GameOverResultsUI.h"

#include "core/BasePlayer.h"
#include "core/PlayerProfile.h"
#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "screens/ScreensHooks.h"
#include "screens/audio/SoundController.h"
#include "screens/friends/ShareFB.h"
#include "screens/table/SinglePlayerScene.h"
#include "services/Global.h"

namespace rv {

GameOverResultsUI* GameOverResultsUI::ShowUI() {
    GameOverResultsUI* s = Screen<GameOverResultsUI>::ShowUI();
    s->gameObject()->SetActive(false);
    return s;
}

void GameOverResultsUI::Awake() {
    for (int i = 0; i < 2; ++i) {
        std::string n = std::to_string(i);
        winnerImages[size_t(i)] = Widget<Image>("WinnerImage" + n);
        runnerImages[size_t(i)] = Widget<Image>("RunnerImage" + n);
        winnerNames[size_t(i)] = Widget<Label>("WinnerName" + n);
        runnerNames[size_t(i)] = Widget<Label>("RunnerName" + n);
    }
    winnerPoints_ = Widget<Label>("WinnerPoints");
    runnerPoints_ = Widget<Label>("RunnerPoints");
    title_ = Widget<Label>("Title");
}

// While isPopUpShown is set, the screen gives up its claim to the front; EnableScreen clears the
// flag again.
void GameOverResultsUI::LateUpdate() {
    // Nothing of the table may end up over the results.
    if (!isPopUpShown && gameObject()->parent() &&
        gameObject()->SiblingIndex() != int(gameObject()->parent()->childCount()) - 1)
        gameObject()->SetAsLastSibling();
    // Texts follow a language change like every label.
    if (shownLanguage_ != Global::CurrentLanguage) Refresh();
}

void GameOverResultsUI::SetData(int winnerPoint, int runnerPoint, bool isMultiplayer) {
    if (isMultiplayer) {
        GamePoints = {std::to_string(winnerPoint), std::to_string(runnerPoint)};
        WinBonuses = {"50", "0"};
        // The bonus of 50 goes to the winners alone: 120 and 80 points give totals of 170 and 80.
        TotalPoints = {std::to_string(winnerPoint + 50), std::to_string(runnerPoint)};
    } else {
        TotalPoints = {std::to_string(winnerPoint), std::to_string(runnerPoint)};
    }
    // The labels are found in Awake, so totals given before it would be stored but not shown.
    if (winnerPoints_) winnerPoints_->SetText(TotalPoints[0]);
    if (runnerPoints_) runnerPoints_->SetText(TotalPoints[1]);
}

void GameOverResultsUI::SetData(const std::vector<BasePlayer*>& winners,
                                const std::vector<BasePlayer*>& runners, bool sendDataToServer) {
    // The final-score report belongs to the online table.
    (void)sendDataToServer;
    players.clear();
    userWon_ = false;
    auto profileOf = [](BasePlayer* p) {
        return p && p->Profile ? p->Profile->profileInfo : std::shared_ptr<ProfileInfo>();
    };
    // Runs twice whatever the list sizes are: a missing player adds a null profile, so `players`
    // ends with four entries and the index arithmetic elsewhere holds.
    for (size_t i = 0; i < 2; ++i) {
        BasePlayer* w = i < winners.size() ? winners[i] : nullptr;
        BasePlayer* r = i < runners.size() ? runners[i] : nullptr;
        players.push_back(profileOf(w));
        players.push_back(profileOf(r));
        if (w && w->IsMainPlayer) userWon_ = true;
        if (winnerImages[i]) winnerImages[i]->SetSprite(ProfilePicture(profileOf(w).get()));
        if (runnerImages[i]) runnerImages[i]->SetSprite(ProfilePicture(profileOf(r).get()));
    }
    Refresh();
}

void GameOverResultsUI::Refresh() {
    shownLanguage_ = Global::CurrentLanguage;
    auto nameOf = [](const std::shared_ptr<ProfileInfo>& p, bool isUser) {
        // "You" stands in only for the user, and only when the profile is missing or its name is
        // empty.
        if (isUser && (!p || p->userName.empty())) return Global::Text("TID_You");
        return p ? p->userName : std::string();
    };
    // Before SetData the list is empty and no name is written; LateUpdate may well get here that
    // early, because shownLanguage_ starts empty.
    for (size_t i = 0; i < 2 && 2 * i + 1 < players.size(); ++i) {
        bool winnerIsUser = userWon_ && i == 0;
        bool runnerIsUser = !userWon_ && i == 0;
        if (winnerNames[i]) winnerNames[i]->SetText(nameOf(players[2 * i], winnerIsUser));
        if (runnerNames[i]) runnerNames[i]->SetText(nameOf(players[2 * i + 1], runnerIsUser));
    }
    if (title_) title_->SetText(Global::Text(userWon_ ? "TID_YouWon" : "TID_YouLost"));
}

void GameOverResultsUI::EnableScreen() {
    gameObject()->SetActive(true);
    gameObject()->SetAsLastSibling();
    isPopUpShown = false;
}

void GameOverResultsUI::ShowOpponentProfile(int index) {
    // Also catches button names without a digit: the final 'e' of "WinnerProfile" gives 53, hence
    // index 106, which is ignored.
    if (index < 0 || size_t(index) >= players.size()) return;
    const auto& p = players[size_t(index)];
    // Compares the shared pointers, not their contents, so an equal copy of the user's profile
    // counts as an opponent. A null profile also takes the other branch.
    if (p && p == ScreensHooks::Get().MyProfile())
        ScreensHooks::Get().ShowUserProfile();
    else
        ScreensHooks::Get().ShowOpponentProfile(p);
}

void GameOverResultsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Home") {
        LoadMenuScene();
    } else if (name == "Restart") {
        // A new offline game: the scene is built afresh.
        Application::Get().LoadScene(Application::Get().activeScene());
    } else if (name == "Share") {
        // The notice that follows must stay in front of this screen.
        isPopUpShown = true;
        ShareFB::Share();
    } else if (name.rfind("WinnerProfile", 0) == 0 || name.rfind("RunnerProfile", 0) == 0) {
        bool winner = name[0] == 'W';
        int i = name.back() - '0';
        // Winners sit at even and runners at odd places: "RunnerProfile1" gives 2 * 1 + 1 = 3, the
        // second runner.
        ShowOpponentProfile(2 * i + (winner ? 0 : 1));
    }
}

void GameOverResultsUI::OnBackButtonPressed() {
    OnButtonPressed("Home");
}

}  // namespace rv
