#include "singleplayer/EasyAI.h"

#include <algorithm>

#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/GameRuleManager.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace rv {

void EasyAI::MakeTurn(BasePlayer* player, int levelAi) {
    BaseBotAI::MakeTurn(player, levelAi);
    Log::Diagf("Easy. State: ", StateName(AiState));
    StartPlay(player, KindOf(AiState), nullptr);
}

void EasyAI::ChangeAIState(const Card*, const Card*, const Card*, BasePlayer* player, bool) {
    const Card* my = GetMaxCard(player);
    if (!my) return;
    if (IsRuvakCardsinHand(player) && Random::value() > 0.5f) {
        AiState = AIState::PlayRuvak;
        return;
    }
    // Its lowest trump while it holds a high one, its highest while it does not.
    AiState = IsCardHigh(my) ? AIState::LowTurn : AIState::BrutalTurn;
}

CardVisibility* EasyAI::GetCardVisibility(int cardType, BasePlayer* player) {
    if (!player || !player->Hand) return nullptr;
    const auto& places = player->Hand->hand;
    switch (cardType) {
        case 2:
            return FirstRuvakPlace(player);
        case 1: {
            CardVisibility* choice = nullptr;
            int choiceFace = 0;
            for (auto* place : places) {
                const Card* c = place->card.get();
                if (!GameRuleManager::IsCardPlayable(c)) continue;
                // A king or queen found after the ace replaces it.
                if (c->face > choiceFace || IsCardAce(c)) {
                    choice = place;
                    choiceFace = c->face;
                }
            }
            return choice;
        }
        case 0: {
            const bool single = CountOfPlayableCards(player) == 1;
            CardVisibility* choice = nullptr;
            for (auto* place : places) {
                const Card* c = place->card.get();
                if (!GameRuleManager::IsCardPlayable(c)) continue;
                if (IsCardAce(c) && !single) continue;
                if (!choice || (c->face > 1 && c->face < choice->card->face)) choice = place;
            }
            return choice;
        }
        default:
            return nullptr;
    }
}

void EasyAI::AnalyzeCardInHandForBet(int currmaxBet, bool isDealerBet, int& currentBet, int& suit,
                                     const BasePlayer*) {
    currentBet = 0;
    suit = -1;
    const int m = currmaxBet > 5 ? currmaxBet : 5;
    if (Random::value() > 0.8f) {
        const int low = std::max(std::min(m + 1, MAX_BET_VALUE), MIN_BET_VALUE);
        currentBet = Random::Range(low, MAX_BET_VALUE + 1);
        suit = Random::Range(0, 4);
    }
    if (currmaxBet <= 5 && isDealerBet) {
        currentBet = Random::Range(MIN_BET_VALUE, MAX_BET_VALUE + 1);
        suit = Random::Range(0, 4);
    }
}

}  // namespace rv
