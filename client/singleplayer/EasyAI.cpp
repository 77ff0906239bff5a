/*
 * Chooses from its own hand with a few dice rolls and ignores the other seats' cards.
 * ChangeAIState sets the shared AiState, GetCardVisibility turns a kind of card into an index in
 * the hand or kNone, and AnalyzeCardInHandForBet rolls a bid.
 */
#include "singleplayer/EasyAI.h"

#include <algorithm>

#include "core/DealRules.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace rv {

void EasyBot::ChangeAIState(const Card*, const Card*, const Card*, const TableView& table, int me, bool) {
    const TableView::Places hand = table.hands[size_t(me)];
    const Card* my = GetMaxCard(hand, table.trump);
    if (!my) return;
    // The dice are rolled only when such a card is held, so about half of those turns go on to the
    // choice below.
    if (IsRuvakCardsinHand(hand, table.trump) && Random::value() > 0.5f) {
        AiState = AIState::PlayRuvak;
    } else {
        // Its lowest trump while it holds a high one, its highest while it does not.
        AiState = IsCardHigh(my, table.trump) ? AIState::LowTurn : AIState::BrutalTurn;
    }
    Log::Diagf("Easy. State: ", StateName(AiState));
}

int EasyBot::GetCardVisibility(int cardType, TableView::Places hand, Suit trump) {
    switch (cardType) {
        case 2:
            return FirstRuvakPlace(hand, trump);
        case 1: {
            int choice = kNone;
            int choiceFace = 0;
            for (size_t k = 0; k < hand.size(); ++k) {
                const Card* c = hand[k];
                if (!DealRules::IsTrump(c, trump)) continue;
                // A king or queen found after the ace replaces it.
                if (c->face > choiceFace || IsCardAce(c, trump)) {
                    choice = int(k);
                    choiceFace = c->face;
                }
            }
            return choice;
        }
        case 0: {
            const bool single = CountOfPlayableCards(hand, trump) == 1;
            int choice = kNone;
            for (size_t k = 0; k < hand.size(); ++k) {
                const Card* c = hand[k];
                if (!DealRules::IsTrump(c, trump)) continue;
                // The ace is passed over unless it is the only playable card.
                if (IsCardAce(c, trump) && !single) continue;
                // The first trump is taken, then each lower one above face 1: faces 10, 4, 12 give
                // 10, then 4, and stay at 4.
                if (choice == kNone || (c->face > 1 && c->face < hand[size_t(choice)]->face)) choice = int(k);
            }
            return choice;
        }
        default:
            return kNone;
    }
}

void EasyBot::AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                      const BidSeat&) {
    // Bet 0 with suit -1 stands unless one of the two rolls below replaces it.
    currentBet = 0;
    suit = -1;
    // With currmaxBet 3, m is 5 and the roll starts from 6; with 8 it starts from 9, both held
    // within the bet limits.
    const int m = currmaxBet > 5 ? currmaxBet : 5;
    if (Random::value() > 0.8f) {
        const int low = std::max(std::min(m + 1, MAX_BET_VALUE), MIN_BET_VALUE);
        currentBet = Random::Range(low, MAX_BET_VALUE + 1);
        suit = Random::Range(0, 4);
    }
    // Here the dealer always bids, and this roll replaces the one above.
    if (currmaxBet <= 5 && isDealerBet) {
        currentBet = Random::Range(MIN_BET_VALUE, MAX_BET_VALUE + 1);
        suit = Random::Range(0, 4);
    }
}

}  // namespace rv
