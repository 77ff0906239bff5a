#include "singleplayer/BaseBotAI.h"

#include <algorithm>
#include <cmath>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "core/GameRuleManager.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"

namespace rv {

const char* AILevelName(AILevel level) {
    switch (level) {
        case AILevel::Easy:
            return "easy";
        case AILevel::Medium:
            return "medium";
        case AILevel::Hard:
            return "hard";
        case AILevel::Expert:
            return "expert";
    }
    return "medium";
}

const char* BaseBotAI::StateName(AIState state) {
    switch (state) {
        case AIState::BrutalTurn:
            return "BrutalTurn";
        case AIState::LowTurn:
            return "LowTurn";
        case AIState::PlayRuvak:
            return "PlayRuvak";
    }
    return "BrutalTurn";
}

int BaseBotAI::KindOf(AIState state) {
    switch (state) {
        case AIState::BrutalTurn:
            return 1;
        case AIState::LowTurn:
            return 0;
        case AIState::PlayRuvak:
            return 2;
    }
    return 1;
}

BaseBotAI* BaseBotAI::For(AILevel level) {
    switch (level) {
        case AILevel::Easy:
            return EasyAI::Instance;
        case AILevel::Medium:
            return MediumAI::Instance;
        case AILevel::Hard:
            return HardAI::instance;
        case AILevel::Expert:
            return ExpertAI::Instance;
    }
    return MediumAI::Instance;
}

// ---- table information ------------------------------------------------------------------------------

BasePlayer* BaseBotAI::SeatAt(int index) const {
    auto* game = BaseGameController::Current;
    if (!game || game->BasePlayers.empty()) return nullptr;
    return game->BasePlayers[size_t(((index % PLAYERS_COUNT) + PLAYERS_COUNT) % PLAYERS_COUNT)];
}

int BaseBotAI::GetBotIndex(const BasePlayer* player) const {
    auto* game = BaseGameController::Current;
    if (!game) return 0;
    for (size_t i = 0; i < game->BasePlayers.size(); ++i)
        if (game->BasePlayers[i] == player) return int(i);
    return 0;
}

const Card* BaseBotAI::GetCardFromTable(const BasePlayer* targetPlayer) const {
    auto* game = BaseGameController::Current;
    if (!game || !targetPlayer || !targetPlayer->Played) return nullptr;
    const auto& places = targetPlayer->Played->hand;
    if (game->TurnCounter < 0 || size_t(game->TurnCounter) >= places.size()) return nullptr;
    return places[size_t(game->TurnCounter)]->card.get();
}

const Card* BaseBotAI::GetMaxCardInHand_Hard(const BasePlayer* player) {
    return GetMaxCard(player);
}

const Card* BaseBotAI::GetCardsByType_Hard(const BasePlayer* player) const {
    if (const Card* played = GetCardFromTable(player)) return played;
    return GetMaxCardInHand_Hard(player);
}

void BaseBotAI::GatherTableInfo(const BasePlayer* player, int levelIA, const Card*& opponentCard1,
                                const Card*& opponentCard2, const Card*& partnerCard) const {
    opponentCard1 = opponentCard2 = partnerCard = nullptr;
    const int i = GetBotIndex(player);
    if (levelIA == int(AILevel::Medium)) {
        partnerCard = GetCardFromTable(SeatAt(i + 2));
        opponentCard1 = GetCardFromTable(SeatAt(i + 1));
        opponentCard2 = GetCardFromTable(SeatAt(i + 3));
    } else if (levelIA == int(AILevel::Hard)) {
        // A seat that has not played yet counts with the strongest trump it holds.
        partnerCard = GetCardsByType_Hard(SeatAt(i + 2));
        opponentCard1 = GetCardsByType_Hard(SeatAt(i + 1));
        opponentCard2 = GetCardsByType_Hard(SeatAt(i + 3));
    }
}

void BaseBotAI::MakeTurn(BasePlayer* player, int levelIA) {
    const Card *o1, *o2, *partner;
    GatherTableInfo(player, levelIA, o1, o2, partner);
    ChangeAIState(o1, o2, partner, player, false);
}

void BaseBotAI::ChangeAIState(const Card*, const Card*, const Card*, BasePlayer*, bool) {}

CardVisibility* BaseBotAI::GetCardVisibility(int, BasePlayer*) {
    return nullptr;
}

int BaseBotAI::ChooseTrump(const BasePlayer*, int suitFromBid) {
    return suitFromBid;
}

CardVisibility* BaseBotAI::ChooseCard(BasePlayer* player, int levelIA) {
    BaseBotAI::MakeTurn(player, levelIA);
    return GetCardVisibility(KindOf(AiState), player);
}

void BaseBotAI::StartPlay(BasePlayer* player, int kind, CardVisibility* place) {
    StartCoroutine(PlayAfterDelay(player, kind, place, player->turnSerial()), "bot play");
}

Task BaseBotAI::PlayAfterDelay(BasePlayer* player, int kind, CardVisibility* place, uint64_t turn) {
    co_await WaitForSeconds(kPlayDelay);
    // An answer whose turn has ended (the seat dropped out, or the deal moved on) plays nothing.
    auto* game = BaseGameController::Current;
    if (!game || !game->HoldsTurn(player, turn)) co_return;
    CardVisibility* chosen = kind >= 0 ? GetCardVisibility(kind, player) : place;
    if ((!chosen || !chosen->card) && CountOfPlayableCards(player) > 0) {
        // No rule may leave a seat that still holds trumps without a card, or the deal would wait forever.
        chosen = PlaceOf(player, GetMaxCard(player));
        Log::Diagf("Bot found no card for its play; plays its strongest trump");
    }
    player->CardSelected(chosen, CardSkin::Default);
}

// ---- card queries -----------------------------------------------------------------------------------

bool BaseBotAI::IsCardAce(const Card* card) {
    return card && card->face == 1 && GameRuleManager::IsCardPlayable(card);
}

bool BaseBotAI::IsCardHigh(const Card* card) {
    return card && (card->face > 10 || IsCardAce(card));
}

bool BaseBotAI::IsRuvakCard(const Card* card) {
    return card && card->face == 5 && GameRuleManager::IsCardPlayable(card);
}

CardVisibility* BaseBotAI::FirstRuvakPlace(const BasePlayer* player) {
    if (!player || !player->Hand) return nullptr;
    for (auto* place : player->Hand->hand)
        if (IsRuvakCard(place->card.get())) return place;
    return nullptr;
}

bool BaseBotAI::IsRuvakCardsinHand(const BasePlayer* player) {
    return CountOfRuvakCards(player) > 0;
}

int BaseBotAI::CountOfRuvakCards(const BasePlayer* player) {
    if (!player || !player->Hand) return 0;
    int n = 0;
    for (auto* place : player->Hand->hand)
        if (IsRuvakCard(place->card.get())) ++n;
    return n;
}

int BaseBotAI::CountOfPlayableCards(const BasePlayer* player) {
    return player ? player->AvailableCardCount() : 0;
}

bool BaseBotAI::IsCardBestThanAnother(const Card* comparableCard, const Card* anotherCard) {
    if (!comparableCard) return false;
    if (!anotherCard) return true;
    if (comparableCard->face < anotherCard->face || IsCardAce(anotherCard)) return IsCardAce(comparableCard);
    return true;
}

const Card* BaseBotAI::GetMaxCard(const BasePlayer* player) {
    if (!player || !player->Hand) return nullptr;
    const Card* best = nullptr;
    for (auto* place : player->Hand->hand) {
        const Card* c = place->card.get();
        if (!GameRuleManager::IsCardPlayable(c)) continue;
        if (IsCardAce(c)) return c;
        if (!best || c->face > best->face) best = c;
    }
    return best;
}

const Card* BaseBotAI::GetMaxOpponentCard(const Card* opponentCard1, const Card* opponentCard2) {
    if (!opponentCard1) return opponentCard2;
    if (!opponentCard2) return opponentCard1;
    if (IsCardAce(opponentCard1)) return opponentCard1;
    if (IsCardAce(opponentCard2)) return opponentCard2;
    return opponentCard1->face > opponentCard2->face ? opponentCard1 : opponentCard2;
}

CardVisibility* BaseBotAI::PlaceOf(const BasePlayer* player, const Card* card) {
    return (player && player->Hand) ? player->Hand->PlaceOf(card) : nullptr;
}

int BaseBotAI::CheckCardsForBetWithSuit(Suit suit, const BasePlayer* player, bool isPartnerBidHigher) {
    (void)isPartnerBidHigher;
    if (!player || !player->Hand) return 0;
    const Card* held[16];
    size_t count = 0;
    for (auto* place : player->Hand->hand)
        if (count < 16) held[count++] = place->card.get();
    return BidValue(std::span<const Card* const>(held, count), suit);
}

int BaseBotAI::BidValue(std::span<const Card* const> hand, Suit suit) {
    const Card* cards[16];
    int n = 0;
    for (const Card* c : hand)
        if (GameRuleManager::IsTrump(c, suit) && n < 16) cards[n++] = c;
    // King first, ace last; equal faces keep their hand order.
    std::stable_sort(cards, cards + n, [](const Card* a, const Card* b) { return a->face > b->face; });

    float sum = 0;
    bool fiveSeen = false, twoFives = false;
    for (int k = 0; k < n; ++k) {
        switch (cards[k]->face) {
            case 13:
                sum += 1.9f;
                break;
            case 12:
                sum += 1.6f;
                break;
            case 11:
                sum += 0.9f;
                break;
            case 10:
                sum += 0.8f;
                break;
            case 9:
                sum += 0.5f;
                break;
            case 8:
                sum += 0.4f;
                break;
            case 7:
                sum += 0.3f;
                break;
            case 6:
            case 4:
            case 3:
                sum += 0.2f;
                break;
            case 2:
                sum += 1.0f;
                break;
            case 5:
                if (fiveSeen) twoFives = true;
                sum += 2.5f;
                fiveSeen = true;
                break;
            case 1:
                sum += fiveSeen ? 1.0f : 6.0f;
                break;
            default:
                break;
        }
    }
    sum += n > 3 ? float(n - 3) : -1.0f;
    // Both fives with too few trumps to protect them are not worth a bid.
    if (twoFives && n < 5) return 0;
    int value = int(std::floor(sum));
    return std::clamp(value, 0, MAX_BET_VALUE);
}

BotBid BaseBotAI::ChooseBid(int currmaxBet, const BasePlayer* player) {
    BotBid bid;
    AnalyzeCardInHandForBet(currmaxBet, player->IsDealer, bid.bet, bid.suit, player);
    if (bid.bet > 0 && bid.suit < 0) bid.suit = Random::Range(0, 4);
    return bid;
}

}  // namespace rv
