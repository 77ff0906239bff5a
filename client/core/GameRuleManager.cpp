#include "core/GameRuleManager.h"

#include <algorithm>
#include <utility>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/CoreHooks.h"

namespace rv {

bool GameRuleManager::IsTrump(const Card* card, Suit suit) {
    if (!card) return false;
    return card->suit == suit || (card->face == 5 && card->color == Card::SuitToColor(suit));
}

bool GameRuleManager::IsCardPlayable(const Card* card) {
    return IsTrump(card, BaseGameController::BetSuit);
}

bool GameRuleManager::IsCardPoint(const Card* card) {
    if (!IsCardPlayable(card)) return false;
    switch (card->face) {
        case 1:
        case 2:
        case 5:
        case 10:
        case 11:
            return true;
        default:
            return false;
    }
}

int GameRuleManager::CardPoint(const Card* card) {
    if (!card) return 0;
    switch (card->face) {
        case 1:
        case 2:
        case 10:
        case 11:
            return 1;
        case 5:
            return 5;
        default:
            return 0;
    }
}

namespace {
const Card* PlayedIn(const BasePlayer* player, int turnCount) {
    if (!player || !player->Played || turnCount < 0) return nullptr;
    const auto& places = player->Played->hand;
    if (size_t(turnCount) >= places.size()) return nullptr;
    return places[size_t(turnCount)]->card.get();
}
}  // namespace

int GameRuleManager::GetCardPointFromPlayer(const BasePlayer* player, int turnCount, bool& isWinnerOrOwner) {
    isWinnerOrOwner = true;
    const Card* card = PlayedIn(player, turnCount);
    if (!card) return 0;
    switch (card->face) {
        case 1:
        case 10:
        case 11:
            return 1;
        case 2:
            isWinnerOrOwner = false;
            return 1;
        case 5:
            return 5;
        default:
            return 0;
    }
}

int GameRuleManager::GetTurnWinnerIndex(const std::vector<BasePlayer*>& players, int turnCount, Suit suit) {
    int winner = -1;
    const Card* best = nullptr;
    for (size_t i = 0; i < players.size(); ++i) {
        const Card* card = PlayedIn(players[i], turnCount);
        if (!card) continue;
        // Only one ace can be in a trick, and it beats everything.
        if (card->face == 1) return int(i);
        if (!best || card->face > best->face) {
            best = card;
            winner = int(i);
        } else if (card->face == best->face && card->suit == suit) {
            // Equal faces are the two fives: the five of the trump suit wins whichever came first.
            best = card;
            winner = int(i);
        }
    }
    return winner;
}

void GameRuleManager::DiscardExtraCards(BasePlayer* player, Suit suit, bool showInPlayed, int minLeftCards) {
    CardHand* hand = player ? player->Hand : nullptr;
    if (!hand) return;
    int trumps = 0;
    for (auto* place : hand->hand)
        if (IsTrump(place->card.get(), suit)) ++trumps;

    // Non-trumps go. With six trumps or fewer they lie face down on the pile; with more they vanish unseen,
    // so that turning the pile face up below shows only the surplus trumps.
    int left = int(hand->hand.size());
    for (auto* place : hand->hand) {
        if (!place->card || IsTrump(place->card.get(), suit)) continue;
        CardPtr card = place->card;
        place->Reset();
        if (showInPlayed && trumps <= 6) player->AddCardInPlayed(card, false, false);
        --left;
        if (left <= minLeftCards) break;
    }

    // Above six trumps the lowest non-point trumps are laid face up, one per pass, until six remain.
    static constexpr int kSurplusOrder[] = {3, 4, 6, 7, 8, 9, 12, 13};
    int remaining = 0;
    for (auto* place : hand->hand)
        if (IsTrump(place->card.get(), suit)) ++remaining;
    for (int pass = 0; pass < remaining - 6; ++pass) {
        CardVisibility* found = nullptr;
        for (int face : kSurplusOrder) {
            for (auto it = hand->hand.rbegin(); it != hand->hand.rend() && !found; ++it)
                if ((*it)->card && (*it)->card->face == face) found = *it;
            if (found) break;
        }
        if (!found) continue;
        CardPtr card = hand->PopCard(found);
        player->AddCardInPlayed(card, true, true);
    }
}

void GameRuleManager::DisableNonPointCard(BasePlayer* player, Suit suit) {
    if (!player || !player->Hand) return;
    for (auto* place : player->Hand->hand) {
        bool usable = !place->card || IsTrump(place->card.get(), suit);
        place->SetInteractable(usable);
        place->HighlightCard(usable);
    }
}

void GameRuleManager::FillHandWithDeck(BasePlayer* player, std::vector<CardPtr>& deck) {
    if (!player || !player->Hand) return;
    for (auto* place : player->Hand->hand) {
        if (!place->card) continue;
        deck.push_back(place->card);
        place->Reset();
    }

    // Point cards first (in the order found), then the other trumps from the king down, then the rest.
    for (size_t p = 0; p + 1 < deck.size(); ++p) {
        if (IsCardPoint(deck[p])) continue;
        for (size_t q = p + 1; q < deck.size(); ++q) {
            const Card* a = deck[p].get();
            const Card* b = deck[q].get();
            bool aTrump = IsCardPlayable(a), bTrump = IsCardPlayable(b);
            if (IsCardPoint(b) || (!aTrump && bTrump) || (aTrump && bTrump && b->face > a->face)) {
                std::swap(deck[p], deck[q]);
                if (IsCardPoint(deck[p])) break;
            }
        }
    }

    const size_t keep = std::min<size_t>(6, deck.size());
    for (size_t k = 0; k < keep; ++k) {
        const CardPtr& card = deck[k];
        if (player->IsMainPlayer && !CardDeck::NewGoldCardName.empty() &&
            card->name == CardDeck::NewGoldCardName) {
            Diag("GoldHere-1");
            CardDealer::AwardGoldCard(card->name);
        }
        player->AddCardInHand(card);
    }
    // Everyone sees the trumps the dealer had to leave; the user, as dealer, also sees the rest.
    const size_t shownEnd = std::min<size_t>(15, deck.size());
    for (size_t k = keep; k < shownEnd; ++k) {
        const CardPtr& card = deck[k];
        if (IsCardPlayable(card)) {
            player->AddCardInPlayed(card, true, true);
        } else if (player->IsMainPlayer) {
            player->AddCardInPlayed(card, true, false);
        }
    }
    // The deck keeps its length; it is rebuilt at the next deal.
}

}  // namespace rv
