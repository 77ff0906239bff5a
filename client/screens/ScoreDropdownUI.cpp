/*
 * Runs a score panel that slides down to show one row per deal. AddElementToDropDown clones the
 * hidden template row and lets the panel grow, and OnButtonPressed opens or closes it through
 * coroutines that move anchoredPosition.y. Opening stops a running close and closing stops a
 * running open, so the two do not pull against each other. Awake records the closed position and
 * the starting height, to which StartClose and ResetUI return.
 */
#include "screens/ScoreDropdownUI.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "services/Global.h"

namespace rv {

// Serves both the template row and its clones: the labels are found by child name, so a clone must
// keep the names "Team1", "Team2" and "Deal".
void RoundScoresUIManager::Awake() {
    team1ScoreText = FindWidget<Label>(gameObject(), "Team1");
    team2ScoreText = FindWidget<Label>(gameObject(), "Team2");
    dealText = FindWidget<Label>(gameObject(), "Deal");
}

void RoundScoresUIManager::SetScoreText(int team1Score, int team2Score) {
    if (team1ScoreText) team1ScoreText->SetText(std::to_string(team1Score));
    if (team2ScoreText) team2ScoreText->SetText(std::to_string(team2Score));
}

void ScoreDropdownUI::Awake() {
    GameObject* o = gameObject();
    refLabel = FindWidget<RoundScoresUIManager>(o, "RowTemplate");
    team1TotalScore = FindWidget<Label>(o, "Team1Total");
    team2TotalScore = FindWidget<Label>(o, "Team2Total");
    scrollView = FindWidget<ScrollRect>(o, "ScrollView");
    closeButton = FindNamed(o, "CloseDropDown");
    arrow_ = FindNamed(o, "Arrow");
    // Must be read before the panel first moves or grows, because these values define closed and
    // empty from then on.
    startingYOfDropDown = o->rect().anchoredPosition.y;
    startingSizeOfDropDown = o->rect().sizeDelta.y;
}

void ScoreDropdownUI::ResetUI() {
    panelOpenOrClosed = false;
    if (closeButton) closeButton->SetActive(false);
    if (refLabel) refLabel->gameObject()->SetActive(false);
    // Takes back the height that the added rows gave the panel.
    gameObject()->rect().sizeDelta.y = startingSizeOfDropDown;
    totalLabels = 0;
    scoreList.clear();
    for (auto& r : rows_)
        GameObject::Destroy(r.get());
    rows_.clear();
    if (openTask_.Running()) StopCoroutine(openTask_);
    StartClose();
    GameObject::MarkDirty();
}

void ScoreDropdownUI::AddElementToDropDown(int team1Score, int team2Score, bool sendScoreToServer) {
    // A row that exists already (the history of a restored game) is not added again.
    if (BaseGameController::CurrentGameRound < totalLabels) return;
    // Kept as text, first team first: 90 and 72 become "90,72".
    scoreList.push_back(std::to_string(team1Score) + "," + std::to_string(team2Score));
    if (refLabel) {
        GameObject* row =
            GameObject::Create("Row" + std::to_string(totalLabels + 1), refLabel->gameObject()->parent());
        // Copy the template's layout: the two score labels and the deal number.
        row->rect() = refLabel->gameObject()->rect();
        // Only direct children are copied, and of their components only the label's style; the
        // texts are set further down.
        for (auto& child : refLabel->gameObject()->children()) {
            GameObject* c = GameObject::Create(child->name(), row);
            c->rect() = child->rect();
            if (auto* src = child->GetComponent<Label>()) {
                auto* l = c->AddComponent<Label>();
                l->fontSize = src->fontSize;
                l->bold = src->bold;
                l->color = src->color;
                l->alignment = src->alignment;
            }
        }
        if (auto* le = refLabel->gameObject()->GetComponent<LayoutElement>())
            row->AddComponent<LayoutElement>()->preferredHeight = le->preferredHeight;
        auto* r = row->AddComponent<RoundScoresUIManager>();
        // Called by hand once the children exist: SetScoreText and the deal number need the label
        // pointers that it fills.
        r->Awake();
        r->SetScoreText(team1Score, team2Score);
        // totalLabels is still the old count here, so the first row reads "1.".
        if (r->dealText) r->dealText->SetText(std::to_string(totalLabels + 1) + ".");
        rows_.push_back(row);
    }
    // Only the first maxLables rows make the panel taller; later ones are reached by scrolling.
    // OpenTask caps its distance in the same way.
    if (totalLabels < maxLables) gameObject()->rect().sizeDelta.y += sizeIncrement;
    ++totalLabels;
    // Scores are reported to the server by the online table only; the offline game never sends them.
    (void)sendScoreToServer;
    // Restarts the wait, so several rows added in quick succession end in a single scroll.
    if (scrollTask_.Running()) StopCoroutine(scrollTask_);
    scrollTask_ = StartCoroutine(ScrollToEndLater(), "score scroll");
    GameObject::MarkDirty();
}

void ScoreDropdownUI::SetFinalScore(int team1FinalScore, int team2FinalScore) {
    if (team1TotalScore) team1TotalScore->SetText(std::to_string(team1FinalScore));
    if (team2TotalScore) team2TotalScore->SetText(std::to_string(team2FinalScore));
}

void ScoreDropdownUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "DropIt") {
        // Without rows there is nothing to show, so the panel stays closed.
        if (totalLabels == 0) return;
        if (!panelOpenOrClosed) {
            ScrollToEnd();
            panelOpenOrClosed = true;
            if (closeButton) closeButton->SetActive(true);
            if (arrow_) arrow_->SetActive(false);
            if (closeTask_.Running()) StopCoroutine(closeTask_);
            openTask_ = StartCoroutine(OpenTask(), "score open");
        } else {
            StartClose();
        }
    } else if (name == "CloseDropDown") {
        StartClose();
    }
}

void ScoreDropdownUI::StartClose() {
    panelOpenOrClosed = false;
    if (closeButton) closeButton->SetActive(false);
    if (arrow_) arrow_->SetActive(true);
    if (openTask_.Running()) StopCoroutine(openTask_);
    // An inactive object is put in its closed place at once, with no slide.
    if (!gameObject()->activeInHierarchy()) {
        gameObject()->rect().anchoredPosition.y = startingYOfDropDown;
        return;
    }
    closeTask_ = StartCoroutine(CloseTask(), "score close");
}

Task ScoreDropdownUI::OpenTask() {
    // Opening lowers y by one sizeIncrement per row, up to maxLables. With an increment of 40, a
    // limit of 5 and 7 rows, the panel moves down by 200.
    const float target = startingYOfDropDown - sizeIncrement * float(std::min(totalLabels, maxLables));
    auto& pos = gameObject()->rect().anchoredPosition;
    while (pos.y > target) {
        // Scaled by the frame time, so the speed does not depend on the frame rate; max keeps a
        // long frame from overshooting the target.
        pos.y = std::max(target, pos.y - dropDownSpeed * Time::deltaTime());
        GameObject::MarkDirty();
        // Leaves at once on arrival instead of waiting one more frame.
        if (pos.y <= target) break;
        co_await NextFrame();
    }
    pos.y = target;
}

Task ScoreDropdownUI::CloseTask() {
    auto& pos = gameObject()->rect().anchoredPosition;
    while (pos.y < startingYOfDropDown) {
        // The mirror of OpenTask: y rises, and min stops it at the closed position.
        pos.y = std::min(startingYOfDropDown, pos.y + closeDropDownSpeed * Time::deltaTime());
        GameObject::MarkDirty();
        if (pos.y >= startingYOfDropDown) break;
        co_await NextFrame();
    }
    pos.y = startingYOfDropDown;
}

Task ScoreDropdownUI::ScrollToEndLater() {
    // Lets a moment pass after the row was added before the list is moved.
    co_await WaitForSeconds(0.1);
    ScrollToEnd();
}

void ScoreDropdownUI::ScrollToEnd() {
    // 0 is the bottom end of the list.
    if (scrollView) scrollView->SetVerticalNormalizedPosition(0);
}

}  // namespace rv
