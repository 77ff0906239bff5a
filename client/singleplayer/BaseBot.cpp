/*
 * Holds what the bot strengths share: the frame for bidding and playing, and the card arithmetic
 * beneath it. For a bid, ChooseBid lets the strength fill in bet and suit and supplies a suit if
 * one is lacking. For a card, ChooseCard gathers the three other seats' cards, lets the strength
 * set AiState, and asks it for a place holding the matching kind of card. Cards are passed as
 * pointers that may be null, and an ace has face 1, so strength comparisons treat a trump ace
 * separately.
 */
#include "singleplayer/BaseBot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/DealRules.h"
#include "platform/Random.h"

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
    // Reached only by a number cast to AILevel that names no level.
    return "medium";
}

const char* BaseBot::StateName(AIState state) {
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

// The kinds do not follow the enum's values: BrutalTurn is 0 but asks for kind 1, and LowTurn is 1
// but asks for kind 0. A plain cast would swap the two.
int BaseBot::KindOf(AIState state) {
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

// ---- bidding ----------------------------------------------------------------------------------------

BotBid BaseBot::ChooseBid(int currmaxBet, const BidSeat& seat) {
    BotBid bid;
    // The strength writes straight into `bid`; if it leaves both fields alone, the defaults stand
    // and the bid is a pass.
    AnalyzeCardInHandForBet(currmaxBet, seat.isDealer, bid.bet, bid.suit, seat);
    if (bid.bet > 0 && bid.suit < 0) bid.suit = Random::Range(0, 4);
    return bid;
}

int BaseBot::ChooseTrump(const BidSeat&, int suitFromBid) {
    return suitFromBid;
}

int BaseBot::NameTrump(const BidSeat& seat, int suitFromBid) {
    // The random suit is settled before ChooseTrump runs, so an override receives a suit even when
    // the bid had none.
    return ChooseTrump(seat, suitFromBid >= 0 ? suitFromBid : Random::Range(0, 4));
}

// ---- play -------------------------------------------------------------------------------------------

void BaseBot::GatherTableInfo(const TableView& table, int me, int levelIA, const Card*& opponentCard1,
                              const Card*& opponentCard2, const Card*& partnerCard) {
    // Cleared first because ChooseCard hands in uninitialised pointers and the levels not handled
    // below set none of them.
    opponentCard1 = opponentCard2 = partnerCard = nullptr;
    if (levelIA == int(AILevel::Medium)) {
        // Seats count around the table from `me`: for seat 3 the partner is seat 1 and the
        // opponents are seats 0 and 2.
        partnerCard = table.InTrick(SeatAt(me + 2));
        opponentCard1 = table.InTrick(SeatAt(me + 1));
        opponentCard2 = table.InTrick(SeatAt(me + 3));
    } else if (levelIA == int(AILevel::Hard)) {
        // A seat that has not played yet counts with the strongest trump it holds.
        auto seen = [&](int seat) {
            if (const Card* played = table.InTrick(seat)) return played;
            // This is null as well when that hand holds no trump, so the rules must accept null
            // cards at this level too.
            return GetMaxCard(table.hands[size_t(seat)], table.trump);
        };
        partnerCard = seen(SeatAt(me + 2));
        opponentCard1 = seen(SeatAt(me + 1));
        opponentCard2 = seen(SeatAt(me + 3));
    }
}

int BaseBot::ChooseCard(const TableView& table, int me, int levelIA) {
    const Card *o1, *o2, *partner;
    GatherTableInfo(table, me, levelIA, o1, o2, partner);
    // The state has to be set before the next line reads it. If no rule applies, the state left by
    // the previous turn, perhaps another seat's, decides the kind of card.
    ChangeAIState(o1, o2, partner, table, me, false);
    return GetCardVisibility(KindOf(AiState), table.hands[size_t(me)], table.trump);
}

// The two defaults below change no state and pick no card, so a strength that overrides neither
// gets kNone from ChooseCard.
void BaseBot::ChangeAIState(const Card*, const Card*, const Card*, const TableView&, int, bool) {}

int BaseBot::GetCardVisibility(int, TableView::Places, Suit) {
    return kNone;
}

int BaseBot::OrStrongest(int place, TableView::Places hand, Suit trump) {
    // A place outside the hand and a place without a trump are both replaced, not only kNone.
    if (place >= 0 && size_t(place) < hand.size() && DealRules::IsTrump(hand[size_t(place)], trump))
        return place;
    // A hand without trumps ends here as kNone, because PlaceOf answers a null card with it.
    return PlaceOf(hand, GetMaxCard(hand, trump));
}

// ---- card queries -----------------------------------------------------------------------------------

bool BaseBot::IsCardAce(const Card* card, Suit trump) {
    return card && card->face == 1 && DealRules::IsTrump(card, trump);
}

bool BaseBot::IsCardHigh(const Card* card, Suit trump) {
    // Faces 11 and up count in any suit, while an ace counts only as a trump.
    return card && (card->face > 10 || IsCardAce(card, trump));
}

bool BaseBot::IsRuvakCard(const Card* card, Suit trump) {
    return card && card->face == 5 && DealRules::IsTrump(card, trump);
}

int BaseBot::FirstRuvakPlace(TableView::Places hand, Suit trump) {
    for (size_t k = 0; k < hand.size(); ++k)
        if (IsRuvakCard(hand[k], trump)) return int(k);
    return kNone;
}

bool BaseBot::IsRuvakCardsinHand(TableView::Places hand, Suit trump) {
    return FirstRuvakPlace(hand, trump) != kNone;
}

int BaseBot::CountOfRuvakCards(TableView::Places hand, Suit trump) {
    return int(
        std::count_if(hand.begin(), hand.end(), [trump](const Card* c) { return IsRuvakCard(c, trump); }));
}

int BaseBot::CountOfPlayableCards(TableView::Places hand, Suit trump) {
    return int(std::count_if(hand.begin(), hand.end(),
                             [trump](const Card* c) { return DealRules::IsTrump(c, trump); }));
}

bool BaseBot::IsCardBestThanAnother(const Card* comparableCard, const Card* anotherCard, Suit trump) {
    // A missing card never wins, not even against another missing one.
    if (!comparableCard) return false;
    if (!anotherCard) return true;
    // By face alone an ace would rank lowest, so both sides are checked for it. A king against the
    // trump ace fails although 13 is more than 1, the ace against a king holds, and 9 against 12
    // fails.
    if (comparableCard->face < anotherCard->face || IsCardAce(anotherCard, trump))
        return IsCardAce(comparableCard, trump);
    return true;
}

const Card* BaseBot::GetMaxCard(TableView::Places hand, Suit trump) {
    const Card* best = nullptr;
    for (const Card* c : hand) {
        // The card is read right after this test, so an empty place has to fail it.
        if (!DealRules::IsTrump(c, trump)) continue;
        // With face 1 an ace would lose the comparison below, so it ends the search at once.
        if (IsCardAce(c, trump)) return c;
        if (!best || c->face > best->face) best = c;
    }
    return best;
}

const Card* BaseBot::GetMaxOpponentCard(const Card* opponentCard1, const Card* opponentCard2, Suit trump) {
    // With both cards missing this returns null.
    if (!opponentCard1) return opponentCard2;
    if (!opponentCard2) return opponentCard1;
    if (IsCardAce(opponentCard1, trump)) return opponentCard1;
    if (IsCardAce(opponentCard2, trump)) return opponentCard2;
    // Equal faces give the second card. Suits are not compared here, so a card that is not a trump
    // competes by its face.
    return opponentCard1->face > opponentCard2->face ? opponentCard1 : opponentCard2;
}

int BaseBot::PlaceOf(TableView::Places hand, const Card* card) {
    if (!card) return kNone;
    for (size_t k = 0; k < hand.size(); ++k)
        if (hand[k] == card) return int(k);
    return kNone;
}

// Example: a trump king, five and ace give 1.9 + 2.5 + 1 = 5.4, less 1 for having only three
// trumps, so 4.4 and a value of 4.
int BaseBot::BidValue(TableView::Places hand, Suit suit) {
    // The trumps are walked king first, ace last. Equal faces add equal values, so counting the trumps of
    // each face gives the sum of that walk to the bit, without sorting.
    std::array<int, Card::kFacesPerSuit + 1> ofFace{};
    int n = 0;
    for (const Card* c : hand) {
        if (!DealRules::IsTrump(c, suit)) continue;
        ++ofFace[size_t(c->face)];
        ++n;
    }
    // Indexed by face. The first two entries are never read, since the loop stops at 2 and aces
    // are valued separately.
    static constexpr std::array<float, Card::kFacesPerSuit + 1> kValue{
        0, 0, 1.0f, 0.2f, 0.2f, 2.5f, 0.2f, 0.3f, 0.4f, 0.5f, 0.8f, 0.9f, 1.6f, 1.9f};
    float sum = 0;
    // The order from high to low matters: float addition rounds at each step, and the floor below
    // can turn a last-bit difference into a whole point.
    for (int face = Card::kFacesPerSuit; face >= 2; --face)
        for (int k = 0; k < ofFace[size_t(face)]; ++k)
            sum += kValue[size_t(face)];
    // The ace comes last and sees every five: with one it adds 1, without 6.
    const int fives = ofFace[5];
    for (int k = 0; k < ofFace[1]; ++k)
        sum += fives > 0 ? 1.0f : 6.0f;
    // Each trump beyond the third adds a point, so five trumps add 2, while three or fewer cost
    // one.
    sum += n > 3 ? float(n - 3) : -1.0f;
    // Both fives with too few trumps to protect them are not worth a bid.
    if (fives > 1 && n < 5) return 0;
    int value = int(std::floor(sum));
    // A hand without trumps reaches this line with -1, which the lower bound turns into 0.
    return std::clamp(value, 0, MAX_BET_VALUE);
}

}  // namespace rv
