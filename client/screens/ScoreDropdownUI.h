// The round-score panel of the table: one row per finished deal, the game totals, and a drop-down that
// opens over the table and closes again. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/GameObject.h"

namespace rv {

class Label;
class ScrollRect;

// One row of the panel.
class RoundScoresUIManager : public Component {
public:
    Label* team1ScoreText = nullptr;
    Label* team2ScoreText = nullptr;
    Label* dealText = nullptr;
    void Awake() override;
    void SetScoreText(int team1Score, int team2Score);
};

class ScoreDropdownUI : public Component {
public:
    static inline ScoreDropdownUI* instance = nullptr;

    RoundScoresUIManager* refLabel = nullptr;  // the hidden row template
    std::vector<std::string> scoreList;        // "3,11": team 1's and team 2's points of each deal
    int totalLabels = 0;
    int maxLables = 8;         // rows after which the panel stops growing
    float sizeIncrement = 40;  // height per row
    float startingSizeOfDropDown = 0;
    float startingYOfDropDown = 0;  // the closed position
    float dropDownSpeed = 900;      // units per second
    float closeDropDownSpeed = 1200;
    Label* team1TotalScore = nullptr;
    Label* team2TotalScore = nullptr;
    bool panelOpenOrClosed = false;
    GameObject* closeButton = nullptr;
    ScrollRect* scrollView = nullptr;

    void Awake() override;

    void ResetUI();
    // Adds a deal's row unless it exists already (a restored game replays its rows).
    void AddElementToDropDown(int team1Score, int team2Score, bool sendScoreToServer);
    void SetFinalScore(int team1FinalScore, int team2FinalScore);
    // The panel's buttons: "DropIt" toggles, "CloseDropDown" closes.
    void OnButtonPressed(const std::string& name);
    bool moving() const { return openTask_.Running() || closeTask_.Running(); }

private:
    Task OpenTask();
    Task CloseTask();
    Task ScrollToEndLater();
    void ScrollToEnd();
    void StartClose();
    ClassInstance<ScoreDropdownUI> instanceSlot_{this, instance};
    GameObject* arrow_ = nullptr;  // shown while the panel is closed
    std::vector<ObjectRef> rows_;
    TaskHandle openTask_, closeTask_, scrollTask_;
};

}  // namespace rv
