/*
 * Answers the bid, trump and turn requests of the user's seat with a bot's decisions. A request
 * starts a coroutine that pauses, checks that the question is still open, asks the bot of the
 * chosen level and acts through the controller or the card's click handler. The suit chosen along
 * with a bid waits in chosenSuit_ for the trump request. PanelBid and TrumpFor work on plain data,
 * without a controller.
 */
#include "singleplayer/SeatAutomation.h"

#include <string>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/DealRules.h"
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
    // The turn's serial is read now, before the pause, so that AnswerTurn can tell this turn from
    // a later one of the same seat.
    if (BasePlayer* me = User()) StartCoroutine(AnswerTurn(me->turnSerial()), "user card");
}

int SeatAutomation::PanelBid(int wanted, const std::function<bool(int)>& enabled) {
    const bool onPanel =
        wanted == DealRules::kPass || (wanted >= DealRules::kMinBid && wanted <= DealRules::kMaxBid);
    if (onPanel && enabled(wanted)) return wanted;
    // A wanted bid that is off the panel or disabled falls back to the pass even when a higher bid
    // is open; the loop is reached when the pass is closed too.
    if (enabled(DealRules::kPass)) return DealRules::kPass;
    for (int bid = DealRules::kMinBid; bid <= DealRules::kMaxBid; ++bid)
        if (enabled(bid)) return bid;
    return DealRules::kNoBid;
}

int SeatAutomation::TrumpFor(BaseBot* bot, const BidSeat& me, int suitFromBid) {
    int suit = suitFromBid;
    if (suit < 0) {
        // Made the bidder without a bid of its own: the best suit by the bot's evaluation.
        int best = 0;
        for (int s = 0; s < 4; ++s) {
            const int v = BaseBot::BidValue(me.hand, Suit(s));
            // Strictly greater, so a tie keeps the lower index: values 5, 7, 7, 0 give suit 1.
            // Four zeros leave suit at -1, and the random choice below takes over.
            if (v > best) {
                best = v;
                suit = s;
            }
        }
        if (suit < 0) suit = Random::Range(0, 4);
    }
    return bot ? bot->ChooseTrump(me, suit) : suit;
}

GameObject* SeatAutomation::ButtonFor(int bet) const {
    const auto& buttons = controller_->BetButtons();
    auto named = [&](int bid) -> GameObject* {
        const std::string name = std::to_string(bid);
        for (GameObject* b : buttons)
            if (b && b->name() == name) return b;
        return nullptr;
    };
    // Only what a person could press: an enabled button.
    auto usable = [&](int bid) {
        GameObject* b = named(bid);
        return b && b->GetComponent<Button>()->interactable();
    };
    const int bid = PanelBid(bet, usable);
    return bid == DealRules::kNoBid ? nullptr : named(bid);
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
    // The bid may have been given, or the turn to bid passed on, during the pause.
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
    // Taken once and cleared, so a trump request without a new bid before it sees -1 and TrumpFor
    // evaluates the hand.
    const int chosen = chosenSuit_;
    chosenSuit_ = -1;
    BaseBotAI* bot = BaseBotAI::For(level);
    std::vector<const Card*> places;
    controller_->OnSuitSelect(
        TrumpFor(bot ? &bot->Decisions() : nullptr, BaseBotAI::BidSeatOf(me, places), chosen));
}

Task SeatAutomation::AnswerTurn(uint64_t turn) {
    co_await Think();
    BasePlayer* me = User();
    if (!me) co_return;
    // Nobody picks a card while the hand is still sorting itself.
    while (me->Hand->sorting())
        co_await NextFrame();
    // Checked after both waits, since the turn may have ended during either of them.
    if (!controller_->HoldsTurn(me, turn)) co_return;
    BaseBotAI* bot = BaseBotAI::For(level);
    CardVisibility* place =
        bot ? bot->ChoosePlay(me, int(level)) : BaseBotAI::PlaceOf(me, BaseBotAI::GetMaxCard(me));
    if (!place) co_return;
    ++cards_;
    // Two taps on the card, as a person plays it: the first raises it, the second plays it.
    place->OnPointerClick({});
    place->OnPointerClick({});
}

}  // namespace rv
