#include "singleplayer/MediumAI.h"

#include <algorithm>
#include <vector>

#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/GameRuleManager.h"
#include "platform/Log.h"

namespace rv {

namespace {
int CP(const Card* c) {
    return GameRuleManager::CardPoint(c);
}
}  // namespace

void MediumAI::MakeTurn(BasePlayer* player, int levelAi) {
    BaseBotAI::MakeTurn(player, levelAi);
    StartPlay(player, -1, _selectedCard);
}

CardVisibility* MediumAI::ChooseCard(BasePlayer* player, int levelIA) {
    BaseBotAI::MakeTurn(player, levelIA);
    return _selectedCard;
}

void MediumAI::ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                             BasePlayer* player, bool) {
    _selectedCard = nullptr;
    const bool fiveOnTable = (opponentCard1 && opponentCard1->face == 5) ||
                             (opponentCard2 && opponentCard2->face == 5) ||
                             (partnerCard && partnerCard->face == 5);
    const Card* my = GetMaxCard(player);
    if (!my) return;
    Log::Diagf("Is Ruvak Card in Table: ", fiveOnTable ? "True" : "False");
    const Card* opp = GetMaxOpponentCard(opponentCard1, opponentCard2);
    const Card* partner = partnerCard;
    const bool ruvak = IsRuvakCardsinHand(player);

    // Points for the partner's trick: a Ruvak card when there is one, else a low play that gives points.
    auto feedPartner = [&] {
        if (ruvak) {
            AiState = AIState::PlayRuvak;
            _selectedCard = GetRuvakCard(player);
        } else {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(player, partner, my, true);
        }
    };

    if (partner && opp) {
        if (fiveOnTable && Ge(my, opp)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(player, opp, my, true);
        } else if (Ge(my, opp) && Ge(opp, partner)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(player, opp, my, false);
        } else if (Ge(opp, my) && Ge(my, partner)) {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(player, opp, my, false);
        } else if (Ge(partner, opp) && Ge(my, partner)) {
            feedPartner();
        } else if (Ge(partner, my) && Ge(my, opp)) {
            feedPartner();
        } else if (Ge(opp, partner) && Ge(partner, my)) {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(player, opp, my, false);
        } else if (Ge(partner, opp) && Ge(opp, my)) {
            feedPartner();
        }
        return;
    }
    if (!partner && !opp) {
        // Leading: always its strongest trump.
        if (CountOfPlayableCards(player) == CountOfRuvakCards(player)) AiState = AIState::PlayRuvak;
        _selectedCard = GetBrutalCardForTurn(player, nullptr, my, true);
        return;
    }
    if (partner) {
        const Card* best = OpponentMaxCard(player);
        if (ruvak && (!best || Ge(partner, best))) {
            // The partner wins the trick whatever the opponents still hold: its five points go there.
            AiState = AIState::PlayRuvak;
            _selectedCard = GetRuvakCard(player);
        } else if (Ge(my, partner)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(player, partner, my, true);
        } else {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(player, partner, my, true);
        }
        return;
    }
    if (fiveOnTable && Ge(my, opp)) {
        AiState = AIState::BrutalTurn;
        _selectedCard = GetBrutalCardForTurn(player, opp, my, true);
    } else if (Ge(my, opp)) {
        AiState = AIState::BrutalTurn;
        _selectedCard = GetBrutalCardForTurn(player, opp, my, false);
    } else {
        AiState = AIState::LowTurn;
        _selectedCard = GetLowCardForTurn(player, opp, my, false);
    }
}

CardVisibility* MediumAI::GetBrutalCardForTurn(BasePlayer* player, const Card* bestCardonTable,
                                               const Card* myBestCard, bool getMaxCard, bool) {
    Log::Diagf("Player: ", player->gameObject()->name(), " brutal turn");
    CardVisibility* mine = nullptr;
    std::vector<CardVisibility*> candidates;
    for (auto* place : player->Hand->hand) {
        const Card* c = place->card.get();
        if (!c) continue;
        if (c == myBestCard) {
            if (getMaxCard) return place;
            mine = place;
        } else if (GameRuleManager::IsCardPlayable(c)) {
            candidates.push_back(place);
        }
    }
    if (mine) candidates.push_back(mine);
    std::stable_sort(candidates.begin(), candidates.end(), [](CardVisibility* a, CardVisibility* b) {
        return CP(a->card.get()) < CP(b->card.get());
    });
    const bool onlyRuvak = CountOfRuvakCards(player) == CountOfPlayableCards(player);
    CardVisibility* choice = nullptr;
    for (auto* place : candidates) {
        const Card* c = place->card.get();
        if (c->face == 5 && onlyRuvak) return place;
        if (!choice) {
            choice = place;
        } else if (Ge(c, choice->card.get()) && (!bestCardonTable || Ge(c, bestCardonTable))) {
            choice = place;
        }
    }
    return choice;
}

CardVisibility* MediumAI::GetLowCardForTurn(BasePlayer* player, const Card* bestCardonTable,
                                            const Card* myBestCard, bool isFriendCardBest) {
    if (Log::DiagnosticsEnabled())
        Log::Infof("Player: ", player->gameObject()->name(),
                   " low turn best card: ", myBestCard ? myBestCard->name : std::string(),
                   " best card on table: ", bestCardonTable ? bestCardonTable->name : std::string());
    CardVisibility* mine = nullptr;
    std::vector<CardVisibility*> candidates;
    for (auto* place : player->Hand->hand) {
        const Card* c = place->card.get();
        if (!c) continue;
        if (c == myBestCard) {
            mine = place;
        } else if (GameRuleManager::IsCardPlayable(c)) {
            candidates.push_back(place);
        }
    }
    if (mine) candidates.push_back(mine);
    std::stable_sort(candidates.begin(), candidates.end(), [](CardVisibility* a, CardVisibility* b) {
        return CP(a->card.get()) < CP(b->card.get());
    });
    const int k = int(candidates.size());
    const int ruvaks = CountOfRuvakCards(player);
    CardVisibility* choice = nullptr;
    for (auto* place : candidates) {
        const Card* c = place->card.get();
        // Fives are held back unless nothing else is left.
        if (IsRuvakCard(c) && k != ruvaks) continue;
        if (isFriendCardBest &&
            (IsRuvakCard(c) || (GameRuleManager::IsCardPoint(c) && c->name != myBestCard->name)))
            return place;
        if (!choice) {
            choice = place;
            continue;
        }
        const Card* ch = choice->card.get();
        // The two scores for its own side whoever wins the trick.
        if (c->face == 2) return place;
        const bool cPoint = GameRuleManager::IsCardPoint(c), chPoint = GameRuleManager::IsCardPoint(ch);
        if (cPoint && chPoint) {
            if (CP(c) < CP(ch)) {
                choice = place;
            } else if (CP(c) == CP(ch) && c->face != 5 && Ge(bestCardonTable, c) && Ge(ch, c)) {
                choice = place;
            }
        } else if (!cPoint && chPoint) {
            choice = place;
        } else if (cPoint && !chPoint) {
            // keep the non-point choice
        } else if (Ge(bestCardonTable, c) && Ge(ch, c)) {
            choice = place;
        }
    }
    return choice ? choice : mine;
}

CardVisibility* MediumAI::GetRuvakCard(BasePlayer* player) {
    Log::Diagf("Player: ", player->gameObject()->name(), " ruvak turn");
    return FirstRuvakPlace(player);
}

const Card* MediumAI::OpponentMaxCard(BasePlayer* player) {
    const int i = GetBotIndex(player);
    const Card* best = nullptr;
    for (int offset : {1, 3}) {
        const BasePlayer* opponent = SeatAt(i + offset);
        if (!opponent || !opponent->Hand) continue;
        for (auto* place : opponent->Hand->hand) {
            const Card* c = place->card.get();
            if (!GameRuleManager::IsCardPlayable(c)) continue;
            if (!best || Ge(c, best)) best = c;
        }
    }
    return best;
}

void MediumAI::AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                       const BasePlayer* player) {
    currentBet = 0;
    suit = -1;
    for (int s = 0; s < 4; ++s) {
        int v = CheckCardsForBetWithSuit(Suit(s), player, false);
        if (v > currentBet) {
            currentBet = v;
            suit = s;
        }
    }
    const int m = minBet > 5 ? minBet : 5;
    if (minBet <= 5 && isDealerBet) {
        // The three others passed: the dealer must bid, and bids the least.
        currentBet = MIN_BET_VALUE;
        return;
    }
    if (currentBet > m && isDealerBet) {
        // The dealer bids only what it must.
        currentBet = std::min(m, MAX_BET_VALUE);
        return;
    }
    if (currentBet == MAX_BET_VALUE ? m < 15 : (currentBet >= MIN_BET_VALUE && currentBet > m)) return;
    currentBet = 0;
    suit = -1;
}

}  // namespace rv
