/*
 * Makes a bot's card and bid choices by comparing trumps. ChooseCard collects the cards lying in
 * the trick, and ChangeAIState ranks the hand's strongest trump against them, then stores both a
 * play state and a place in the hand. The brutal and low selectors find that place by walking a
 * Candidates list, so equal choices depend on the order of the hand. The place travels through
 * _selectedCard, which each turn overwrites. Bidding is separate: it values the four suits and
 * fits the best value to the auction.
 */
#include "singleplayer/MediumAI.h"

#include <algorithm>

#include "core/DealRules.h"
#include "core/TrumpOrder.h"
#include "platform/Log.h"

namespace rv {

namespace {

int CP(const Card* c) {
    return DealRules::CardPoint(c);
}

// The places of a hand's trumps a selector walks: every trump other than `myBestCard` in place order, then
// the place of `myBestCard`; ordered by CP, lowest first, equal values keeping their order. A hand holds no
// more trumps than there are.
struct Candidates {
    int place[TrumpOrder::kTrumps];
    int count = 0;

    // Appends without resetting `count`, so each selector starts from a fresh Candidates. `mine`
    // goes in last, which leaves `myBestCard` behind the other trumps worth the same points.
    void Collect(TableView::Places hand, Suit trump, const Card* myBestCard, int mine) {
        for (size_t k = 0; k < hand.size(); ++k)
            if (hand[k] && hand[k] != myBestCard && DealRules::IsTrump(hand[k], trump)) Push(int(k));
        if (mine != BaseBot::kNone) Push(mine);
        // A stable insertion sort: the lists are a few cards long.
        for (int i = 1; i < count; ++i) {
            const int x = place[i];
            int j = i;
            // The strict comparison is what keeps the sort stable. Points 1, 0, 1 at places 0, 1,
            // 2 end up as places 1, 0, 2.
            for (; j > 0 && CP(hand[size_t(place[j - 1])]) > CP(hand[size_t(x)]); --j)
                place[j] = place[j - 1];
            place[j] = x;
        }
    }
    void Push(int k) {
        if (count < TrumpOrder::kTrumps) place[count++] = k;
    }
};

}  // namespace

// Returns kNone when the hand holds no trump, so the caller needs a fallback for that value.
int MediumBot::ChooseCard(const TableView& table, int me, int levelIA) {
    const Card *o1, *o2, *partner;
    GatherTableInfo(table, me, levelIA, o1, o2, partner);
    ChangeAIState(o1, o2, partner, table, me, false);
    return _selectedCard;
}

void MediumBot::ChangeAIState(const Card* opponentCard1, const Card* opponentCard2, const Card* partnerCard,
                              const TableView& table, int me, bool) {
    // Cleared first, so the early return for a hand without trumps can't hand back the place of an
    // earlier turn.
    _selectedCard = kNone;
    const TableView::Places hand = table.hands[size_t(me)];
    const Suit trump = table.trump;
    const bool fiveOnTable = (opponentCard1 && opponentCard1->face == 5) ||
                             (opponentCard2 && opponentCard2->face == 5) ||
                             (partnerCard && partnerCard->face == 5);
    const Card* my = GetMaxCard(hand, trump);
    if (!my) return;
    Log::Diagf("Is Ruvak Card in Table: ", fiveOnTable ? "True" : "False");
    const Card* opp = GetMaxOpponentCard(opponentCard1, opponentCard2, trump);
    const Card* partner = partnerCard;
    const bool ruvak = IsRuvakCardsinHand(hand, trump);
    auto ge = [trump](const Card* a, const Card* b) { return Ge(a, b, trump); };

    // Points for the partner's trick: a Ruvak card when there is one, else a low play that gives points.
    auto feedPartner = [&] {
        if (ruvak) {
            AiState = AIState::PlayRuvak;
            _selectedCard = GetRuvakCard(hand, trump);
        } else {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(hand, trump, partner, my, true);
        }
    };

    // The first test overrides the ranking below it: with a five on the table and `my` ahead of
    // the opponents, the strongest trump is played even when the partner's card is higher still.
    // The remaining tests go through the orders of the three cards.
    if (partner && opp) {
        if (fiveOnTable && ge(my, opp)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(hand, trump, opp, my, true);
        } else if (ge(my, opp) && ge(opp, partner)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(hand, trump, opp, my, false);
        } else if (ge(opp, my) && ge(my, partner)) {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(hand, trump, opp, my, false);
        } else if (ge(partner, opp) && ge(my, partner)) {
            feedPartner();
        } else if (ge(partner, my) && ge(my, opp)) {
            feedPartner();
        } else if (ge(opp, partner) && ge(partner, my)) {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(hand, trump, opp, my, false);
        } else if (ge(partner, opp) && ge(opp, my)) {
            feedPartner();
        }
        return;
    }
    if (!partner && !opp) {
        // Leading: always its strongest trump.
        if (CountOfPlayableCards(hand, trump) == CountOfRuvakCards(hand, trump)) AiState = AIState::PlayRuvak;
        // There is no card to beat, and getMaxCard returns the place of `my` before the null table
        // card is looked at.
        _selectedCard = GetBrutalCardForTurn(hand, trump, nullptr, my, true);
        return;
    }
    if (partner) {
        // Reads the cards the opponents really hold. Null means they have no trump left, so
        // nothing can overtake the partner.
        const Card* best = OpponentMaxCard(table, me);
        if (ruvak && (!best || ge(partner, best))) {
            // The partner wins the trick whatever the opponents still hold: its five points go there.
            AiState = AIState::PlayRuvak;
            _selectedCard = GetRuvakCard(hand, trump);
        } else if (ge(my, partner)) {
            AiState = AIState::BrutalTurn;
            _selectedCard = GetBrutalCardForTurn(hand, trump, partner, my, true);
        } else {
            AiState = AIState::LowTurn;
            _selectedCard = GetLowCardForTurn(hand, trump, partner, my, true);
        }
        return;
    }
    if (fiveOnTable && ge(my, opp)) {
        AiState = AIState::BrutalTurn;
        _selectedCard = GetBrutalCardForTurn(hand, trump, opp, my, true);
    } else if (ge(my, opp)) {
        AiState = AIState::BrutalTurn;
        _selectedCard = GetBrutalCardForTurn(hand, trump, opp, my, false);
    } else {
        AiState = AIState::LowTurn;
        _selectedCard = GetLowCardForTurn(hand, trump, opp, my, false);
    }
}

// With getMaxCard the strongest trump is returned at once. Otherwise the candidates are walked
// from the fewest points up.
int MediumBot::GetBrutalCardForTurn(TableView::Places hand, Suit trump, const Card* bestCardonTable,
                                    const Card* myBestCard, bool getMaxCard, bool) {
    Log::Diagf("Player: brutal turn");
    const int mine = PlaceOf(hand, myBestCard);
    if (getMaxCard && mine != kNone) return mine;
    Candidates candidates;
    candidates.Collect(hand, trump, myBestCard, mine);
    const bool onlyRuvak = CountOfRuvakCards(hand, trump) == CountOfPlayableCards(hand, trump);
    int choice = kNone;
    for (int i = 0; i < candidates.count; ++i) {
        const int k = candidates.place[i];
        const Card* c = hand[size_t(k)];
        // With both fives as the only trumps and equal in points, the one that is not `myBestCard`
        // comes first and is played, which keeps the stronger one.
        if (c->face == 5 && onlyRuvak) return k;
        if (choice == kNone) {
            // The first candidate is taken without a comparison. A later one replaces it only if
            // it ranks at least as high as both the choice and the table's best card.
            choice = k;
        } else if (Ge(c, hand[size_t(choice)], trump) &&
                   (!bestCardonTable || Ge(c, bestCardonTable, trump))) {
            choice = k;
        }
    }
    return choice;
}

// `myBestCard` and `bestCardonTable` must not be null, since the comparisons below use them.
// ChangeAIState returns early without a trump and calls this only with a card on the table.
int MediumBot::GetLowCardForTurn(TableView::Places hand, Suit trump, const Card* bestCardonTable,
                                 const Card* myBestCard, bool isFriendCardBest) {
    // The guard avoids building the name strings when diagnostics are off, as they are during
    // simulated runs.
    if (Log::DiagnosticsEnabled())
        Log::Infof("Player: low turn best card: ", myBestCard ? myBestCard->name : std::string(),
                   " best card on table: ", bestCardonTable ? bestCardonTable->name : std::string());
    const int mine = PlaceOf(hand, myBestCard);
    Candidates candidates;
    candidates.Collect(hand, trump, myBestCard, mine);
    const int k = candidates.count;
    const int ruvaks = CountOfRuvakCards(hand, trump);
    auto isPoint = [trump](const Card* c) { return DealRules::IsPointCard(c, trump); };
    int choice = kNone;
    for (int i = 0; i < candidates.count; ++i) {
        const int place = candidates.place[i];
        const Card* c = hand[size_t(place)];
        // Fives are held back unless nothing else is left.
        if (IsRuvakCard(c, trump) && k != ruvaks) continue;
        // Candidates come lowest points first, so the partner's trick gets the cheapest point card
        // other than `myBestCard`. A five gets this far only when the hand is all fives.
        if (isFriendCardBest && (IsRuvakCard(c, trump) || (isPoint(c) && c->name != myBestCard->name)))
            return place;
        if (choice == kNone) {
            choice = place;
            continue;
        }
        const Card* ch = hand[size_t(choice)];
        // The two scores for its own side whoever wins the trick.
        if (c->face == 2) return place;
        const bool cPoint = isPoint(c), chPoint = isPoint(ch);
        if (cPoint && chPoint) {
            if (CP(c) < CP(ch)) {
                choice = place;
            } else if (CP(c) == CP(ch) && c->face != 5 && Ge(bestCardonTable, c, trump) && Ge(ch, c, trump)) {
                choice = place;
            }
        } else if (!cPoint && chPoint) {
            choice = place;
        } else if (cPoint && !chPoint) {
            // keep the non-point choice
        } else if (Ge(bestCardonTable, c, trump) && Ge(ch, c, trump)) {
            choice = place;
        }
    }
    return choice != kNone ? choice : mine;
}

int MediumBot::GetRuvakCard(TableView::Places hand, Suit trump) {
    Log::Diagf("Player: ruvak turn");
    return FirstRuvakPlace(hand, trump);
}

const Card* MediumBot::OpponentMaxCard(const TableView& table, int me) {
    const Card* best = nullptr;
    // Partners sit two seats apart, so offsets 1 and 3 are the opponents: for seat 2, seats 3 and
    // 1.
    for (int offset : {1, 3}) {
        for (const Card* c : table.hands[size_t(SeatAt(me + offset))]) {
            if (!DealRules::IsTrump(c, table.trump)) continue;
            if (!best || Ge(c, best, table.trump)) best = c;
        }
    }
    return best;
}

void MediumBot::AnalyzeCardInHandForBet(int minBet, bool isDealerBet, int& currentBet, int& suit,
                                        const BidSeat& seat) {
    currentBet = 0;
    suit = -1;
    for (int s = 0; s < 4; ++s) {
        int v = BidValue(seat.hand, Suit(s));
        // The strict comparison lets the lower-numbered suit win a tie, and `suit` stays -1 when
        // no suit is worth more than 0.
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
    // With `minBet` 8 and a hand valued at 10, the dealer bids 8, where another seat would bid its
    // 10.
    if (currentBet > m && isDealerBet) {
        // The dealer bids only what it must.
        currentBet = std::min(m, MAX_BET_VALUE);
        return;
    }
    // A bid must exceed `m`, except that the maximum may also equal it. At `minBet` 9 a value of 9
    // passes and 10 stands, while 14 still stands at `minBet` 14 but not at 15.
    if (currentBet == MAX_BET_VALUE ? m < 15 : (currentBet >= MIN_BET_VALUE && currentBet > m)) return;
    currentBet = 0;
    suit = -1;
}

}  // namespace rv
