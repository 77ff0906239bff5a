#include "screens/table/DealPointsStrip.h"

#include <string>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/ScoreManager.h"
#include "platform/ui/Graphic.h"

namespace rv {

void DealPointsStrip::Awake() {
    strip = gameObject()->Find("Strip");
    auto label = [this](const char* path) {
        GameObject* o = strip ? strip->Find(path) : nullptr;
        return o ? o->GetComponent<Label>() : nullptr;
    };
    team1 = label("Team1");
    team2 = label("Team2");
    if (strip) strip->SetActive(false);
}

// The deal's points are the score's own, trick by trick. They are shown while the bid stands on the table
// and the trump lies in the middle: from the first trick to the last, and not once the bid rule has turned
// a lost bid's points into its penalty.
void DealPointsStrip::LateUpdate() {
    if (!strip) return;
    const BasePlayer* bidder = BaseGameController::HighestBetPlayer;
    const ScoreManager* score = ScoreManager::instance;
    const bool show = controller && score && bidder && bidder->finalBetShown() && controller->SuitObject &&
                      controller->SuitObject->activeSelf();
    if (strip->activeSelf() != show) strip->SetActive(show);
    if (!show) return;
    const bool aBids = score->IsTeamA(bidder);
    const std::string bid = " <color=#E8C15AFF>/ " + std::to_string(bidder->Bet) + "</color>";
    if (team1) team1->SetText(std::to_string(score->TeamAScore) + (aBids ? bid : ""));
    if (team2) team2->SetText(std::to_string(score->TeamBScore) + (aBids ? "" : bid));
}

}  // namespace rv
