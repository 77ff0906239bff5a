/*
 * Turns the live controller and its seats into plain TableView and BidSeat data, passes that to
 * the strength's Decisions(), and maps the index that comes back to a CardVisibility in the scene.
 * The index fits because a hand is gathered place by place, empty places included. The gathered
 * data lives in members that the next read on the same bot overwrites, so a view must be used up
 * before another is taken. A turn runs from ChoosePlay through StartPlay to PlayAfterDelay, which
 * asks again whether the turn still stands before it plays.
 */
#include "singleplayer/BaseBotAI.h"

#include <algorithm>

#include "core/BaseGameController.h"
#include "core/BasePlayer.h"
#include "core/CardHand.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"

namespace rv {

// The easy and expert pointers start as null and are tied to a ClassInstance member of the
// component, so ask once the component exists.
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
    // A value that matches no case plays as the medium bot.
    return MediumAI::Instance;
}

// ---- the scene as plain data ------------------------------------------------------------------------

namespace {
// A place without a card stays in the list as null, so index k here is index k in hand->hand;
// PlaceAt relies on that. No hand gives an empty list.
TableView::Places Gather(const CardHand* hand, std::vector<const Card*>& places) {
    places.clear();
    if (hand)
        for (const CardVisibility* place : hand->hand)
            places.push_back(place->card.get());
    return places;
}
}  // namespace

TableView::Places BaseBotAI::HandOf(const BasePlayer* player, std::vector<const Card*>& places) {
    return Gather(player ? player->Hand : nullptr, places);
}

// Compares pointers. The 0 for "not found" can't be told from a real seat 0, but it can be used as
// an index as it is.
int BaseBotAI::GetBotIndex(const BasePlayer* player) {
    auto* game = BaseGameController::Current;
    if (!game) return 0;
    for (size_t i = 0; i < game->BasePlayers.size(); ++i)
        if (game->BasePlayers[i] == player) return int(i);
    return 0;
}

const TableView& BaseBotAI::ReadTable(const BasePlayer* player) {
    TableView& t = table_;
    // table_ is reused by each read, so it is reset first; otherwise a seat missing now would keep
    // the last read's cards.
    t = TableView();
    t.trump = BaseGameController::BetSuit;
    if (const BaseGameController* game = BaseGameController::Current) {
        t.dealer = game->Chip;
        t.trick = game->TurnCounter;
        t.leader = game->PrevTurnPlayerIndex;
        const auto& seats = game->BasePlayers;
        for (size_t s = 0; s < seats.size() && s < t.hands.size(); ++s) {
            const BasePlayer* seat = seats[s];
            t.hands[s] = Gather(seat ? seat->Hand : nullptr, hands_[s]);
            t.played[s] = Gather(seat ? seat->Played : nullptr, piles_[s]);
            t.out[s] = seat && seat->IsEmptyHand;
            if (seat && seat == BaseGameController::HighestBetPlayer) t.bidder = int(s);
        }
    }
    if (const BasePlayer* bidder = BaseGameController::HighestBetPlayer) {
        // If the highest bidder is not among the seats read above, a negative seat is raised to 0,
        // so a bid never comes with a negative bidder.
        t.bidder = std::max(0, t.bidder);
        t.bid = bidder->Bet;
        t.doublePenalty = bidder->DoublePenalty;
    }
    // A seat reads its own hand, wherever it sits.
    t.hands[size_t(GetBotIndex(player))] = HandOf(player, own_);
    return t;
}

BidSeat BaseBotAI::BidSeatOf(const BasePlayer* player, std::vector<const Card*>& places) {
    BidSeat b;
    b.seat = GetBotIndex(player);
    if (const BaseGameController* game = BaseGameController::Current) b.dealer = game->Chip;
    b.hand = HandOf(player, places);
    if (player) {
        b.isDealer = player->IsDealer;
        b.bet = player->Bet;
        b.doublePenalty = player->DoublePenalty;
    }
    return b;
}

BidSeat BaseBotAI::ReadBidSeat(const BasePlayer* player) {
    return BidSeatOf(player, own_);
}

// A negative index, or one past the hand, gives null, so a decision without a card needs no test
// of its own before it comes here.
CardVisibility* BaseBotAI::PlaceAt(const BasePlayer* player, int index) {
    if (!player || !player->Hand || index < 0 || size_t(index) >= player->Hand->hand.size()) return nullptr;
    return player->Hand->hand[size_t(index)];
}

// ---- decisions --------------------------------------------------------------------------------------

CardVisibility* BaseBotAI::ChooseCard(BasePlayer* player, int levelIA) {
    return PlaceAt(player, Decisions().ChooseCard(ReadTable(player), GetBotIndex(player), levelIA));
}

CardVisibility* BaseBotAI::GetCardVisibility(int cardType, BasePlayer* player) {
    return PlaceAt(
        player, Decisions().GetCardVisibility(cardType, HandOf(player, own_), BaseGameController::BetSuit));
}

BotBid BaseBotAI::ChooseBid(int currmaxBet, const BasePlayer* player) {
    return Decisions().ChooseBid(currmaxBet, ReadBidSeat(player));
}

CardVisibility* BaseBotAI::ChoosePlay(BasePlayer* player, int levelIA) {
    const TableView& table = ReadTable(player);
    const int me = GetBotIndex(player);
    const int place = Decisions().ChooseCard(table, me, levelIA);
    return PlaceAt(player, BaseBot::OrStrongest(place, table.hands[size_t(me)], table.trump));
}

void BaseBotAI::MakeTurn(BasePlayer* player, int levelIA) {
    StartPlay(player, ChoosePlay(player, levelIA));
}

void BaseBotAI::StartPlay(BasePlayer* player, CardVisibility* place) {
    // The turn serial is read now, before the pause, so that PlayAfterDelay can tell this turn
    // from a later one of the same seat.
    StartCoroutine(PlayAfterDelay(player, place, player->turnSerial()), "bot play");
}

Task BaseBotAI::PlayAfterDelay(BasePlayer* player, CardVisibility* place, uint64_t turn) {
    co_await WaitForSeconds(kPlayDelay);
    // An answer whose turn has ended (the seat dropped out, or the deal moved on) plays nothing.
    auto* game = BaseGameController::Current;
    if (!game || !game->HoldsTurn(player, turn)) co_return;
    player->CardSelected(place, CardSkin::Default);
}

// ---- the same queries on a seat of the scene --------------------------------------------------------

int BaseBotAI::CheckCardsForBetWithSuit(Suit suit, const BasePlayer* player, bool isPartnerBidHigher) {
    (void)isPartnerBidHigher;
    // A static query has no own_ to fill; the local vector also leaves the views held by the bots
    // untouched.
    std::vector<const Card*> places;
    return BaseBot::BidValue(HandOf(player, places), suit);
}

const Card* BaseBotAI::GetMaxCard(const BasePlayer* player) {
    std::vector<const Card*> places;
    return BaseBot::GetMaxCard(HandOf(player, places), BaseGameController::BetSuit);
}

CardVisibility* BaseBotAI::PlaceOf(const BasePlayer* player, const Card* card) {
    return (player && player->Hand) ? player->Hand->PlaceOf(card) : nullptr;
}

}  // namespace rv
