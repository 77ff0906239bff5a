#include "singleplayer/SeatAutomation.h"

#include <string>

#include "core/CardHand.h"
#include "platform/Random.h"
#include "platform/ui/Widgets.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv {

void SeatAutomation::Attach(SinglePlayerGameManager* manager) {
    manager_ = manager;
    if (manager_) manager_->userAgent = this;
}

void SeatAutomation::OnBidRequested(int minBet, bool) {
    StartCoroutine(AnswerBid(minBet), "user bid");
}

void SeatAutomation::OnSuitRequested() {
    StartCoroutine(AnswerSuit(), "user trump");
}

void SeatAutomation::OnTurnStarted() {
    if (!manager_ || manager_->Players.empty()) return;
    StartCoroutine(AnswerTurn(manager_->Players[0]->turnSerial()), "user card");
}

GameObject* SeatAutomation::ButtonFor(int bet) const {
    // Only what a person could press: an enabled button.
    auto usable = [](GameObject* b) { return b && b->GetComponent<Button>()->interactable(); };
    const auto& buttons = manager_->BetButtons();
    GameObject* wanted = nullptr;
    GameObject* pass = nullptr;
    GameObject* lowest = nullptr;
    for (GameObject* b : buttons) {
        if (!usable(b)) continue;
        if (b->name() == std::to_string(bet)) wanted = b;
        if (b->name() == "0") {
            pass = b;
        } else if (!lowest) {
            lowest = b;
        }
    }
    if (wanted) return wanted;
    return pass ? pass : lowest;
}

Task SeatAutomation::Think() {
    // Without a pause the answer comes at the end of the frame that asked, as fast as a click could.
    if (thinkSeconds > 0) {
        co_await WaitForSeconds(thinkSeconds);
    } else {
        co_await EndOfFrame();
    }
}

Task SeatAutomation::AnswerBid(int minBet) {
    co_await Think();
    if (!manager_ || manager_->State != BaseGameController::GameState::BetSelection) co_return;
    SinglePlayer* me = manager_->Players[0];
    if (me->Bet != -1 || manager_->currentActionPlayer() != me) co_return;
    BaseBotAI* bot = BaseBotAI::For(level);
    int bet = 0, suit = -1;
    if (bot) bot->AnalyzeCardInHandForBet(minBet, me->IsDealer, bet, suit, me);
    if (bet > 0 && suit < 0) suit = Random::Range(0, 4);
    chosenSuit_ = suit;
    if (GameObject* button = ButtonFor(bet)) {
        ++bids_;
        manager_->OnBetSelect(button);
    }
}

Task SeatAutomation::AnswerSuit() {
    co_await Think();
    if (!manager_ || manager_->State != BaseGameController::GameState::SuitSelection) co_return;
    int suit = chosenSuit_;
    if (suit < 0) {
        // Made the bidder without a bid of its own: the best suit by the bot's evaluation.
        int best = 0;
        for (int s = 0; s < 4; ++s) {
            int v = BaseBotAI::CheckCardsForBetWithSuit(Suit(s), manager_->Players[0], false);
            if (v > best) {
                best = v;
                suit = s;
            }
        }
        if (suit < 0) suit = Random::Range(0, 4);
    }
    chosenSuit_ = -1;
    manager_->OnSuitSelect(suit);
}

Task SeatAutomation::AnswerTurn(uint64_t turn) {
    co_await Think();
    if (!manager_) co_return;
    SinglePlayer* me = manager_->Players[0];
    // Nobody picks a card while the hand is still sorting itself.
    while (me->Hand->sorting())
        co_await NextFrame();
    if (!me->HoldsTurn(turn)) co_return;
    BaseBotAI* bot = BaseBotAI::For(level);
    CardVisibility* place = bot ? bot->ChooseCard(me, int(level)) : nullptr;
    if (!place || !place->card || !place->IsInteractable())
        place = BaseBotAI::PlaceOf(me, BaseBotAI::GetMaxCard(me));
    if (!place) co_return;
    ++cards_;
    me->OnCardSelect(place);  // raises it
    me->OnCardSelect(place);  // plays it
}

}  // namespace rv
