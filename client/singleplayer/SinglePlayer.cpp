/*
 * Carries out one seat's actions in a deal: the bid, the trump choice and the card of a turn. A
 * bot seat asks the bot of its AiLevel, while the user's seat waits for clicks on its cards.
 * EnableTurn opens a turn; CardSelected, or a drop-out when no card can be played, closes it by
 * calling the manager's EnableNextPlayerTurn, which may open another seat's turn before it
 * returns.
 */
#include "singleplayer/SinglePlayer.h"

#include "core/BaseGameController.h"
#include "core/CardHand.h"
#include "core/GameObserver.h"
#include "core/GameRuleManager.h"
#include "core/PlayerProfile.h"
#include "core/UserSeatAgent.h"
#include "platform/Random.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv {

int SinglePlayer::Seat() const {
    auto* mgr = SinglePlayerGameManager::Instance;
    if (!mgr) return -1;
    for (size_t i = 0; i < mgr->Players.size(); ++i)
        if (mgr->Players[i] == this) return int(i);
    return -1;
}

void SinglePlayer::MakeBet(int currmaxBet) {
    if (BaseBotAI* bot = BaseBotAI::For(AiLevel)) {
        const BotBid bid = bot->ChooseBid(currmaxBet, this);
        Bet = bid.bet;
        ChoosedSuit = bid.suit;
    } else {
        // Without a bot the seat passes: StartBet takes 0 as a pass.
        Bet = 0;
    }
}

void SinglePlayer::ChooseSuit() {
    auto* mgr = SinglePlayerGameManager::Instance;
    if (!mgr) return;
    BaseBotAI* bot = BaseBotAI::For(AiLevel);
    // A bidder always has a suit; a seat made bidder without one names one at random.
    if (!bot) {
        mgr->SuitSelected(ChoosedSuit >= 0 ? ChoosedSuit : Random::Range(0, 4));
        return;
    }
    mgr->SuitSelected(bot->Decisions().NameTrump(bot->ReadBidSeat(this), ChoosedSuit));
}

void SinglePlayer::MakeTurn() {
    if (BaseBotAI* bot = BaseBotAI::For(AiLevel)) bot->MakeTurn(this, int(AiLevel));
}

void SinglePlayer::OnCardSelect(CardVisibility* card) {
    if (!card || !card->card || !card->IsInteractable()) return;
    if (HighlightedCard == card) {
        CardSelected(card, card->card->CardSkin);
        return;
    }
    if (HighlightedCard) {
        HighlightedCard->Highlight(false);
        HighlightedCard->SetAction(nullptr);
    }
    card->Highlight(true);
    HighlightedCard = card;
    // A swipe on the raised card comes back here, finds it highlighted and takes the playing
    // branch above.
    card->SetAction([this](CardVisibility* swiped) { OnCardSelect(swiped); });
}

void SinglePlayer::CardSelected(CardVisibility* card, CardSkin skin) {
    if (!card || !card->card) return;
    auto* mgr = SinglePlayerGameManager::Instance;
    // Held before the base call, so the observers get the card whatever that call does to the
    // place.
    const CardPtr played = card->card;
    // Bots always show the ordinary face.
    BasePlayer::CardSelected(card, IsMainPlayer ? skin : CardSkin::Default);
    if (mgr) {
        mgr->observers.OnPlay(Seat(), mgr->TurnCounter, *played);
        mgr->EnableNextPlayerTurn();
    }
}

void SinglePlayer::EnableTurn() {
    BeginTurn();
    auto* mgr = SinglePlayerGameManager::Instance;
    if (Profile) Profile->SetGlowStatus(true);
    if (IsMainPlayer) {
        Hand->ShowCards();
        Hand->SetCardInteractable(true);
        GameRuleManager::DisableNonPointCard(this, BaseGameController::BetSuit);
    } else {
        MakeTurn();
    }
    if (!Hand->HasAnyInteractableCard()) {
        // No trump left: this seat is out of the deal.
        IsEmptyHand = true;
        Hand->Reset();
        if (mgr) {
            mgr->observers.OnDropOut(Seat(), mgr->TurnCounter);
            // This can run the following seats' turns, and even the end of the deal, inside this
            // call, so nothing may touch the turn after it.
            mgr->EnableNextPlayerTurn();
        }
        return;
    }
    if (IsMainPlayer && mgr && mgr->userAgent) mgr->userAgent->OnTurnStarted();
}

}  // namespace rv
