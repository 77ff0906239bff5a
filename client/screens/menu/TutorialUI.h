// The tutorial (screen resource "Tutorial"): pages that teach the game's rules one after the other, some
// with a sample of the game's score panel and a few sample cards. It opens over whatever is shown and stays
// in front. Main thread only.
#pragma once

#include <vector>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class TutorialUI : public Screen<TutorialUI> {
public:
    static constexpr const char* Resource = "Tutorial";
    TutorialUI() { registersForBack = true; }

    // The pages in order, the score-panel sample and the sample cards; per page, whether the sample and the
    // cards show (a page's tag in the resource names "hud" and "cards").
    std::vector<GameObject*> slides;
    GameObject* hud = nullptr;
    std::vector<GameObject*> cards;
    std::vector<bool> hudOrNot;
    std::vector<bool> cardsOrNot;
    int slideNo = 0;

    // Shows the tutorial from its first page.
    static TutorialUI* ShowUI();
    void Awake() override;
    void Update() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

private:
    void Reset();
    void ShowPage(int page);
    GameObject* okayButton_ = nullptr;
    GameObject* readyButton_ = nullptr;
    Label* pageNumber_ = nullptr;
};

}  // namespace rv
