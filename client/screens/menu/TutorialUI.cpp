/*
 * Pages through the slides found under "Slides", with the panel and cards each page's tag asks
 * for. Awake collects the objects, ShowUI resets to the first page, and "Okay" moves on one page
 * at a time until "Ready" takes its place on the last.
 */
#include "screens/menu/TutorialUI.h"

#include "platform/ui/Graphic.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"

namespace rv {

TutorialUI* TutorialUI::ShowUI() {
    TutorialUI* ui = Screen<TutorialUI>::ShowUI();
    ui->Reset();
    return ui;
}

void TutorialUI::Awake() {
    slides.clear();
    hudOrNot.clear();
    cardsOrNot.clear();
    if (GameObject* pages = Child("Slides")) {
        for (auto& page : pages->children()) {
            slides.push_back(page.get());
            // slides, hudOrNot and cardsOrNot are filled together, so one page number indexes all
            // three.
            hudOrNot.push_back(page->tag().find("hud") != std::string::npos);
            cardsOrNot.push_back(page->tag().find("cards") != std::string::npos);
        }
    }
    hud = Child("Hud");
    cards.clear();
    if (GameObject* c = Child("Cards"))
        for (auto& card : c->children())
            cards.push_back(card.get());
    okayButton_ = Child("Okay");
    readyButton_ = Child("Ready");
    pageNumber_ = Widget<Label>("PageNumber");
}

void TutorialUI::Reset() {
    for (GameObject* s : slides)
        s->SetActive(false);
    ui::SetActive(hud, false);
    slideNo = 0;
    ShowPage(0);
}

void TutorialUI::ShowPage(int page) {
    // Also covers a resource without slides, where even page 0 is out of range.
    if (page < 0 || page >= int(slides.size())) return;
    slides[size_t(page)]->SetActive(true);
    // Page 0 leaves the panel as Reset put it, hidden.
    if (page > 0) {
        ui::SetActive(hud, hudOrNot[size_t(page)]);
    }
    for (GameObject* c : cards)
        c->SetActive(cardsOrNot[size_t(page)]);
    // Of 5 slides, page 4 is the last: it reads "5 / 5" and shows "Ready".
    bool last = page == int(slides.size()) - 1;
    ui::SetActive(okayButton_, !last);
    ui::SetActive(readyButton_, last);
    ui::SetText(pageNumber_, std::to_string(page + 1) + " / " + std::to_string(slides.size()));
}

void TutorialUI::Update() {
    ui::BringToFront(gameObject());
}

void TutorialUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Okay") {
        // Past the last page there is nothing more to show.
        if (slideNo + 1 >= int(slides.size())) {
            Close();
            return;
        }
        ++slideNo;
        ShowPage(slideNo);
        // ShowPage only turns pages on, so the one just left is turned off here.
        slides[size_t(slideNo - 1)]->SetActive(false);
    } else if (name == "Skip" || name == "Ready") {
        Close();
    }
    // "MoreInfo" does nothing.
}

}  // namespace rv
