#include "singleplayer/HardAI.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DealRules.h"
#include "platform/Random.h"

namespace rv {

void HardBot::ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                            const TableView& table, int me, bool) {
    const TableView::Places hand = table.hands[size_t(me)];
    const Suit trump = table.trump;
    const Card* my = GetMaxCard(hand, trump);
    if (!my) return;
    const Card* opp = GetMaxOpponentCard(opponentCard1, opponentCard2, trump);
    const Card* partner = partnerCard;
    const AIState feed = IsRuvakCardsinHand(hand, trump) ? AIState::PlayRuvak : AIState::LowTurn;
    auto ge = [trump](const Card* a, const Card* b) { return Ge(a, b, trump); };
    if (partner && opp) {
        // Win when it beats the opponents' best and the partner is not ahead already; feed the partner a
        // Ruvak card (five points) when the partner is ahead of the opponents.
        if (ge(my, opp) && ge(opp, partner)) {
            AiState = AIState::BrutalTurn;
        } else if (ge(opp, my) && ge(my, partner)) {
            AiState = AIState::LowTurn;
        } else if (ge(partner, opp) && ge(my, partner)) {
            AiState = feed;
        } else if (ge(partner, my) && ge(my, opp)) {
            AiState = feed;
        } else if (ge(opp, partner) && ge(partner, my)) {
            AiState = AIState::LowTurn;
        } else if (ge(partner, opp) && ge(opp, my)) {
            AiState = feed;
        }
        return;
    }
    if (const Card* x = opp ? opp : partner) {
        AiState = ge(my, x) ? AIState::BrutalTurn : AIState::LowTurn;
    } else {
        AiState = IsCardHigh(my, trump) ? AIState::BrutalTurn : AIState::LowTurn;
    }
}

int HardBot::GetCardVisibility(int cardType, TableView::Places hand, Suit trump) {
    switch (cardType) {
        case 2:
            return FirstRuvakPlace(hand, trump);
        case 1: {
            int best = kNone;
            for (size_t k = 0; k < hand.size(); ++k) {
                const Card* c = hand[k];
                if (!DealRules::IsTrump(c, trump)) continue;
                if (IsCardAce(c, trump)) return int(k);
                if (best == kNone || c->face > hand[size_t(best)]->face) best = int(k);
            }
            return best;
        }
        case 0: {
            const int trumps = CountOfPlayableCards(hand, trump);
            const bool onlyRuvak = trumps == CountOfRuvakCards(hand, trump);
            int choice = kNone;
            for (size_t k = 0; k < hand.size(); ++k) {
                const Card* c = hand[k];
                if (!DealRules::IsTrump(c, trump)) continue;
                if (IsCardAce(c, trump) && trumps != 1) continue;
                if (IsRuvakCard(c, trump)) {
                    // Held back while other trumps remain; with only fives left the last one is played.
                    if (onlyRuvak) choice = int(k);
                    continue;
                }
                // The two of trumps counts as a low card here.
                if (choice == kNone || (c->face > 1 && c->face < hand[size_t(choice)]->face)) choice = int(k);
            }
            return choice;
        }
        default:
            return kNone;
    }
}

// The hard bot bids the value itself (not the least bid that wins the auction), and a bid is lost whole
// when the side takes one point less, so the value is a cautious estimate of the points its partnership
// will take with this suit as trumps: the expected points less a safety margin.
//
// The expectation counts what decides the tricks. Length first, as the trumps held after the refill: a
// seat keeps its trumps and is refilled to six from a deck in which the trumps it does not hold are spread
// evenly; the dealer does better, taking the best six of its own cards and whatever the other three leave
// in the deck. Then the cards that win tricks (the ace always, the king nearly so), the five of the suit
// (five points that the holder of high trumps can keep), and the small sure points (the two, jack, ten).
// The weights were fitted by least squares to the bidding side's points in 67,000 simulated deals among
// hard bots; their residual spread is about 3.7 points. With a margin of two points the estimate is made
// about three times in four, and a pair of hard bots bidding this way beats a pair bidding by the medium
// bot's evaluation (CheckCardsForBetWithSuit) by two to six points of win rate over 10,000 games per side.
int HardBot::BidValueForSuit(Suit suit, TableView::Places hand, bool isDealer) {
    int trumps = 0, ace = 0, king = 0, queen = 0, suitFive = 0, otherFive = 0, two = 0, jackTen = 0;
    for (const Card* c : hand) {
        if (!DealRules::IsTrump(c, suit)) continue;
        ++trumps;
        switch (c->face) {
            case 1:
                ace = 1;
                break;
            case 13:
                king = 1;
                break;
            case 12:
                queen = 1;
                break;
            case 11:
            case 10:
                ++jackTen;
                break;
            case 5:
                (c->suit == suit ? suitFive : otherFive) = 1;
                break;
            case 2:
                two = 1;
                break;
            default:
                break;
        }
    }

    // Trumps expected after the refill.
    constexpr double kUnseenCards = 43;  // the cards outside this hand
    const double density = (14 - trumps) / kUnseenCards;
    double gained = 0;
    if (trumps < 6) {
        if (!isDealer) {
            gained = (6 - trumps) * density;
        } else {
            const double othersNeed = 3 * std::max(0.0, 6 - 9 * density);
            const double leftInDeck = std::max(0.0, 16 - othersNeed);
            gained = std::min(double(6 - trumps), leftInDeck * density);
        }
    }
    const double held = std::min(6.0, trumps + gained);

    const double expected = 2.29 + 1.06 * held + 0.48 * std::max(0, trumps - 6) + 2.03 * ace + 1.26 * king +
                            0.35 * queen + 0.96 * suitFive + 0.13 * otherFive + 0.29 * two + 0.24 * jackTen -
                            0.22 * (isDealer ? 1 : 0);
    constexpr double kMargin = 2.0;
    return std::clamp(int(std::floor(expected - kMargin)), 0, MAX_BET_VALUE);
}

void HardBot::AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                      const BidSeat& seat) {
    currentBet = 0;
    suit = -1;
    for (int s = 0; s < 4; ++s) {
        int v = BidValueForSuit(Suit(s), seat.hand, isDealerBet);
        if (v > currentBet) {
            currentBet = v;
            suit = s;
        }
    }
    const int value = currentBet;
    const int bestSuit = suit;
    const int m = currmaxBet == 0 ? 5 : currmaxBet;
    const bool bid = value == MAX_BET_VALUE ? currmaxBet < 15 : (value >= MIN_BET_VALUE && value > m);
    if (!bid) {
        currentBet = 0;
        suit = -1;
    }
    if (isDealerBet && m <= 5 && value <= 6) {
        // The three others passed and the dealer must bid.
        currentBet = MIN_BET_VALUE;
        suit = bestSuit >= 0 ? bestSuit : Random::Range(0, 4);
    }
}

int HardAI::BidValueForSuit(Suit suit, const BasePlayer* player, bool isDealer) {
    std::vector<const Card*> places;
    return HardBot::BidValueForSuit(suit, HandOf(player, places), isDealer);
}

}  // namespace rv
