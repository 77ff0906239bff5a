// The results screen at the end of a game: the winners and the runners with their pictures and names, the
// points, and the ways on ("Home", "Restart"). This is the offline form; the online table adds the final-
// score report, the rematch and the level-up popup. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/ProfileInfo.h"
#include "platform/ui/Screen.h"

namespace rv {

class BasePlayer;
class Image;
class Label;

class GameOverResultsUI : public Screen<GameOverResultsUI> {
public:
    static constexpr const char* Resource = "GameOverSinglePlayerResults";

    // Index 0 the winners, 1 the runners.
    std::array<std::string, 2> GamePoints, WinBonuses, TotalPoints;
    std::array<Image*, 2> winnerImages{}, runnerImages{};
    std::array<Label*, 2> winnerNames{}, runnerNames{};
    // The four profiles in the order winner 1, runner 1, winner 2, runner 2.
    std::vector<std::shared_ptr<ProfileInfo>> players;
    float buttonsInactiveTime = 6;
    bool isPopUpShown = false;

    GameOverResultsUI() { registersForBack = true; }
    // Creates the screen hidden (it is shown by EnableScreen).
    static GameOverResultsUI* ShowUI();

    void Awake() override;
    void LateUpdate() override;
    void SetData(int winnerPoint, int runnerPoint, bool isMultiplayer);
    void SetData(const std::vector<BasePlayer*>& winners, const std::vector<BasePlayer*>& runners,
                 bool sendDataToServer);
    void EnableScreen();
    void ShowOpponentProfile(int index);

    void OnButtonPressed(const std::string& name) override;
    void OnBackButtonPressed() override;

    // Whether the user's partnership won (the title says so).
    bool userWon() const { return userWon_; }

private:
    void Refresh();
    Label* winnerPoints_ = nullptr;
    Label* runnerPoints_ = nullptr;
    Label* title_ = nullptr;
    bool userWon_ = false;
    std::string shownLanguage_;
};

}  // namespace rv
