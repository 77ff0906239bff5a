/*
 * Applies the card rules of DealRules to live seats: it collects card pointers from a seat's
 * places, asks DealRules for the answer and, where cards must move, carries it out on hand and
 * pile. IsCardPlayable, IsCardPoint and the dealer's fill read the shared
 * BaseGameController::BetSuit, so it must hold the deal's trump suit before they run. The other
 * methods take the suit as an argument or need none.
 */
#include "core/GameRuleManager.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/DealRules.h"
#include "platform/Log.h"

namespace rv {

bool GameRuleManager::IsTrump(const Card* card, Suit suit) {
    return DealRules::IsTrump(card, suit);
}

bool GameRuleManager::IsCardPlayable(const Card* card) {
    return DealRules::IsTrump(card, BaseGameController::BetSuit);
}

bool GameRuleManager::IsCardPoint(const Card* card) {
    return DealRules::IsPointCard(card, BaseGameController::BetSuit);
}

int GameRuleManager::CardPoint(const Card* card) {
    return DealRules::CardPoint(card);
}

namespace {
// The trick number is the index into the seat's pile, so trick 0 is its first place. A null seat,
// no pile, a number out of range or an empty place gives null. The pointer is borrowed from the
// place's CardPtr.
const Card* PlayedIn(const BasePlayer* player, int turnCount) {
    if (!player || !player->Played || turnCount < 0) return nullptr;
    const auto& places = player->Played->hand;
    if (size_t(turnCount) >= places.size()) return nullptr;
    return places[size_t(turnCount)]->card.get();
}
}  // namespace

int GameRuleManager::GetCardPointFromPlayer(const BasePlayer* player, int turnCount, bool& isWinnerOrOwner) {
    const DealRules::CardPoints p = DealRules::PointsOf(PlayedIn(player, turnCount));
    // Written on every call, also when no card was played, so the caller need not set it
    // beforehand.
    isWinnerOrOwner = p.toWinner;
    return p.points;
}

std::vector<const Card*> GameRuleManager::TrickCards(const std::vector<BasePlayer*>& players, int turnCount) {
    // One slot per seat, null where nothing was played. Leaving gaps in keeps index i equal to the
    // position in `players`, which is what GetTurnWinnerIndex returns.
    std::vector<const Card*> trick(players.size());
    for (size_t i = 0; i < players.size(); ++i)
        trick[i] = PlayedIn(players[i], turnCount);
    return trick;
}

int GameRuleManager::GetTurnWinnerIndex(const std::vector<BasePlayer*>& players, int turnCount, Suit suit) {
    return DealRules::TrickWinner(TrickCards(players, turnCount), suit);
}

void GameRuleManager::DiscardExtraCards(BasePlayer* player, Suit suit, bool showInPlayed, int minLeftCards) {
    CardHand* hand = player ? player->Hand : nullptr;
    if (!hand) return;
    // Empty places enter as null, so an index in the plan is also an index into hand->hand. The
    // whole plan is made before any place changes.
    std::vector<const Card*> places(hand->hand.size());
    for (size_t k = 0; k < places.size(); ++k)
        places[k] = hand->hand[k]->card.get();
    const DealRules::DiscardPlan plan = DealRules::PlanDiscards(places, suit, minLeftCards);
    for (int k : plan.hidden) {
        CardVisibility* place = hand->hand[size_t(k)];
        // This copy keeps hold of the card once the place is reset.
        CardPtr card = place->card;
        place->Reset();
        // Both the caller and the plan must ask for it; otherwise the card leaves the hand without
        // reaching the pile.
        if (showInPlayed && plan.hiddenToPile) player->AddCardInPlayed(card, false, false);
    }
    // These cards go to the pile whatever showInPlayed says.
    for (int k : plan.shown) {
        CardPtr card = hand->PopCard(hand->hand[size_t(k)]);
        player->AddCardInPlayed(card, true, true);
    }
}

void GameRuleManager::DisableNonPointCard(BasePlayer* player, Suit suit) {
    if (!player || !player->Hand) return;
    for (auto* place : player->Hand->hand) {
        // An empty place counts as usable, so it is not dimmed.
        bool usable = !place->card || IsTrump(place->card.get(), suit);
        place->SetInteractable(usable);
        place->HighlightCard(usable);
    }
}

// Pools the seat's hand with the deck, orders the pool and deals the front of it back. With 3
// cards in hand and 10 in the deck, 13 are ordered together, so a card already held can lose its
// place to a better one.
void GameRuleManager::FillHandWithDeck(BasePlayer* player, std::vector<CardPtr>& deck) {
    if (!player || !player->Hand) return;
    for (auto* place : player->Hand->hand) {
        if (!place->card) continue;
        deck.push_back(place->card);
        place->Reset();
    }

    DealRules::OrderDealerFill(std::span<CardPtr>(deck), BaseGameController::BetSuit);

    // A pool shorter than a full hand is kept whole; shownEnd then equals keep and the pile loop
    // below does not run.
    const size_t keep = std::min<size_t>(DealRules::kHandCards, deck.size());
    for (size_t k = 0; k < keep; ++k) {
        const CardPtr& card = deck[k];
        // An empty NewGoldCardName switches the check off, and only the main player's seat can win
        // the card.
        if (player->IsMainPlayer && !CardDeck::NewGoldCardName.empty() &&
            card->name == CardDeck::NewGoldCardName) {
            Log::Diagf("GoldHere-1");
            if (CardDealer::Instance) {
                CardDealer::Instance->AwardGoldCard(card->name);
            } else {
                CardDeck::NewGoldCardName.clear();  // awarded at most once per deal, even without a dealer
            }
        }
        player->AddCardInHand(card);
    }
    // Everyone sees the trumps the dealer had to leave; the user, as dealer, also sees the rest.
    const size_t shownEnd = std::min<size_t>(keep + DealRules::kDealerFillShown, deck.size());
    for (size_t k = keep; k < shownEnd; ++k) {
        const CardPtr& card = deck[k];
        if (DealRules::ShownOnDealerPile(card.get(), BaseGameController::BetSuit, player->IsMainPlayer))
            player->AddCardInPlayed(card, true, IsCardPlayable(card));
    }
    // The deck keeps its length; it is rebuilt at the next deal.
}

}  // namespace rv
