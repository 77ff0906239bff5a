/*
 * Compares the controller's trick count with the last one seen on each late update and, when it
 * has risen, asks the rules for the winner and starts a coroutine. The coroutine waits until the
 * trick's cards are still, puts the ring round the winning card and hides it after a pause. The
 * seat and trick it stores let later updates hide the ring early if that card goes away.
 */
#include "screens/table/TrickWinnerMark.h"

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/GameRuleManager.h"

namespace rv {

namespace {
// Null for a seat or trick out of range, so callers can ask while a pile is shorter than expected.
CardVisibility* PlaceOf(const BaseGameController* c, int seat, int trick) {
    if (!c || seat < 0 || size_t(seat) >= c->BasePlayers.size()) return nullptr;
    const BasePlayer* p = c->BasePlayers[size_t(seat)];
    if (!p || !p->Played || trick < 0 || size_t(trick) >= p->Played->hand.size()) return nullptr;
    return p->Played->hand[size_t(trick)];
}
}  // namespace

void TrickWinnerMark::Awake() {
    ring = gameObject()->Find("Ring");
    if (ring) ring->SetActive(false);
}

// The controller counts the tricks of a deal from 0 and scores each as it ends, so a higher count means a
// trick has just ended; a lower one, a new deal.
void TrickWinnerMark::LateUpdate() {
    if (!controller) return;
    const int tricks = controller->TurnCounter;
    if (tricks < seenTricks_) seenTricks_ = tricks;
    if (tricks > seenTricks_) {
        seenTricks_ = tricks;
        // The count is one past the trick that ended: a count of 3 marks trick 2.
        const int trick = tricks - 1;
        const int winner =
            GameRuleManager::GetTurnWinnerIndex(controller->BasePlayers, trick, BaseGameController::BetSuit);
        if (winner >= 0) {
            // A mark still waiting or showing gives way to the newer trick; Mark itself begins by
            // hiding the old ring.
            if (marking_.Running()) StopCoroutine(marking_);
            marking_ = StartCoroutine(Mark(winner, trick), "mark trick winner");
        }
    }
    // The next deal empties the piles: the mark goes with its card.
    if (ring && ring->activeSelf()) {
        CardVisibility* place = PlaceOf(controller, seat_, trick_);
        if (!place || !place->card || !place->gameObject()->activeInHierarchy()) Hide();
    }
}

bool TrickWinnerMark::TrickLanded(int trick) const {
    // A seat without a card place counts as landed, so a pile emptied meanwhile cannot keep the
    // wait going.
    for (int s = 0; s < int(controller->BasePlayers.size()); ++s)
        if (CardVisibility* p = PlaceOf(controller, s, trick); p && p->animating()) return false;
    return true;
}

Task TrickWinnerMark::Mark(int seat, int trick) {
    Hide();
    co_await WaitUntil([this, trick] { return TrickLanded(trick); });
    // Looked up only after the wait, since the pile may have changed while the cards moved.
    CardVisibility* place = PlaceOf(controller, seat, trick);
    if (!ring || !place || !place->card) co_return;
    const Rect card = place->gameObject()->WorldRect();
    seat_ = seat;
    trick_ = trick;
    ring->SetActive(true);
    ring->SetPosition(card.Center());
    const Vec2 scale = ring->parent() ? ring->parent()->lossyScale() : Vec2{1, 1};
    // The card's size is in world units, so the parent's scale is divided out: a width of 100
    // under a scale of 2 gives (100 + 14) / 2 = 57.
    ring->SetSize({(card.w + 14) / scale.x, (card.h + 14) / scale.y});
    GameObject::MarkDirty();
    co_await WaitForSeconds(kSeconds);
    Hide();
}

void TrickWinnerMark::Hide() {
    if (ring && ring->activeSelf()) ring->SetActive(false);
}

}  // namespace rv
