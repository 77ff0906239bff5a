#include "singleplayer/HardAI.h"

#include <algorithm>
#include <cmath>

#include "core/CardHand.h"
#include "core/GameRuleManager.h"
#include "platform/Random.h"
#include "singleplayer/SinglePlayer.h"

namespace rv {

namespace {
bool Ge(const Card* a, const Card* b) {
    return BaseBotAI::IsCardBestThanAnother(a, b);
}
}  // namespace

void HardAI::MakeTurn(SinglePlayer* player, int levelAi) {
    BaseBotAI::MakeTurn(player, levelAi);
    StartPlay(player, KindOf(AiState), nullptr);
}

void HardAI::ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                           SinglePlayer* player, bool) {
    const Card* my = GetMaxCard(player);
    if (!my) return;
    const Card* opp = GetMaxOpponentCard(opponentCard1, opponentCard2);
    const Card* partner = partnerCard;
    const AIState feed = IsRuvakCardsinHand(player) ? AIState::PlayRuvak : AIState::LowTurn;
    if (partner && opp) {
        // Win when it beats the opponents' best and the partner is not ahead already; feed the partner a
        // Ruvak card (five points) when the partner is ahead of the opponents.
        if (Ge(my, opp) && Ge(opp, partner)) {
            AiState = AIState::BrutalTurn;
        } else if (Ge(opp, my) && Ge(my, partner)) {
            AiState = AIState::LowTurn;
        } else if (Ge(partner, opp) && Ge(my, partner)) {
            AiState = feed;
        } else if (Ge(partner, my) && Ge(my, opp)) {
            AiState = feed;
        } else if (Ge(opp, partner) && Ge(partner, my)) {
            AiState = AIState::LowTurn;
        } else if (Ge(partner, opp) && Ge(opp, my)) {
            AiState = feed;
        }
        return;
    }
    if (const Card* x = opp ? opp : partner) {
        AiState = Ge(my, x) ? AIState::BrutalTurn : AIState::LowTurn;
    } else {
        AiState = IsCardHigh(my) ? AIState::BrutalTurn : AIState::LowTurn;
    }
}

CardVisibility* HardAI::GetCardVisibility(int cardType, SinglePlayer* player) {
    if (!player || !player->Hand) return nullptr;
    const auto& places = player->Hand->hand;
    switch (cardType) {
        case 2:
            for (auto* place : places)
                if (IsRuvakCard(place->card.get())) return place;
            return nullptr;
        case 1: {
            CardVisibility* best = nullptr;
            for (auto* place : places) {
                const Card* c = place->card.get();
                if (!GameRuleManager::IsCardPlayable(c)) continue;
                if (IsCardAce(c)) return place;
                if (!best || c->face > best->card->face) best = place;
            }
            return best;
        }
        case 0: {
            const int trumps = CountOfPlayableCards(player);
            const bool onlyRuvak = trumps == CountOfRuvakCards(player);
            CardVisibility* choice = nullptr;
            for (auto* place : places) {
                const Card* c = place->card.get();
                if (!GameRuleManager::IsCardPlayable(c)) continue;
                if (IsCardAce(c) && trumps != 1) continue;
                if (IsRuvakCard(c)) {
                    // Held back while other trumps remain; with only fives left the last one is played.
                    if (onlyRuvak) choice = place;
                    continue;
                }
                // The two of trumps counts as a low card here.
                if (!choice || (c->face > 1 && c->face < choice->card->face)) choice = place;
            }
            return choice;
        }
        default:
            return nullptr;
    }
}

int HardAI::BidValueForSuit(Suit suit, const BasePlayer* player, bool isDealer) {
    (void)isDealer;
    return CheckCardsForBetWithSuit(suit, player, false);
}

void HardAI::AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                     SinglePlayer* player) {
    currentBet = 0;
    suit = -1;
    for (int s = 0; s < 4; ++s) {
        int v = BidValueForSuit(Suit(s), player, isDealerBet);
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

}  // namespace rv
