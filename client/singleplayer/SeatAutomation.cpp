#include "singleplayer/SeatAutomation.h"

#include <string>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "platform/Random.h"
#include "platform/ui/Widgets.h"

namespace rv {

void SeatAutomation::Attach(BaseGameController* controller) {
    controller_ = controller;
    if (controller_) controller_->userAgent = this;
}

BasePlayer* SeatAutomation::User() const {
    if (!controller_ || controller_->BasePlayers.empty()) return nullptr;
    return controller_->BasePlayers[0];
}

void SeatAutomation::OnBidRequested(int minBet, bool) {
    StartCoroutine(AnswerBid(minBet), "user bid");
}

void SeatAutomation::OnSuitRequested() {
    StartCoroutine(AnswerSuit(), "user trump");
}

void SeatAutomation::OnTurnStarted() {
    if (BasePlayer* me = User()) StartCoroutine(AnswerTurn(me->turnSerial()), "user card");
}

GameObject* SeatAutomation::ButtonFor(int bet) const {
    // Only what a person could press: an enabled button.
    auto usable = [](GameObject* b) { return b && b->GetComponent<Button>()->interactable(); };
    const auto& buttons = controller_->BetButtons();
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
    BasePlayer* me = User();
    if (!me || controller_->State != BaseGameController::GameState::BetSelection) co_return;
    if (me->Bet != -1 || controller_->CurrentBidder() != me) co_return;
    BaseBotAI* bot = BaseBotAI::For(level);
    const BotBid bid = bot ? bot->ChooseBid(minBet, me) : BotBid{};
    chosenSuit_ = bid.suit;
    if (GameObject* button = ButtonFor(bid.bet)) {
        ++bids_;
        controller_->OnBetSelect(button);
    }
}

Task SeatAutomation::AnswerSuit() {
    co_await Think();
    BasePlayer* me = User();
    if (!me || controller_->State != BaseGameController::GameState::SuitSelection) co_return;
    int suit = chosenSuit_;
    if (suit < 0) {
        // Made the bidder without a bid of its own: the best suit by the bot's evaluation.
        int best = 0;
        for (int s = 0; s < 4; ++s) {
            int v = BaseBotAI::CheckCardsForBetWithSuit(Suit(s), me, false);
            if (v > best) {
                best = v;
                suit = s;
            }
        }
        if (suit < 0) suit = Random::Range(0, 4);
    }
    chosenSuit_ = -1;
    if (BaseBotAI* bot = BaseBotAI::For(level)) suit = bot->ChooseTrump(me, suit);
    controller_->OnSuitSelect(suit);
}

Task SeatAutomation::AnswerTurn(uint64_t turn) {
    co_await Think();
    BasePlayer* me = User();
    if (!me) co_return;
    // Nobody picks a card while the hand is still sorting itself.
    while (me->Hand->sorting())
        co_await NextFrame();
    if (!controller_->HoldsTurn(me, turn)) co_return;
    BaseBotAI* bot = BaseBotAI::For(level);
    CardVisibility* place = bot ? bot->ChooseCard(me, int(level)) : nullptr;
    if (!place || !place->card || !place->IsInteractable())
        place = BaseBotAI::PlaceOf(me, BaseBotAI::GetMaxCard(me));
    if (!place) co_return;
    ++cards_;
    // Two taps on the card, as a person plays it: the first raises it, the second plays it.
    place->OnPointerClick({});
    place->OnPointerClick({});
}

}  // namespace rv
