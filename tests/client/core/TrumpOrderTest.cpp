// The compact trumps beside the rules they stand for: the same trumps, the same trick winners and points,
// the same cut to six and dealer's keep, and whole deals played both ways with the same cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/DealRules.h"
#include "core/TrumpOrder.h"

namespace rv {
namespace {

// Holds the bit masks of TrumpOrder and CompactDeal against DealRules, which works on cards. A
// trump is a rank from 0 upwards and a hand is a mask with one bit per rank; the helpers translate
// between these and the cards of one shared pack. That pack is built once and lives until the
// program ends, so cards can be compared by address. The random tests use fixed seeds and change
// the trump suit with every round.
const std::vector<CardPtr>& Pack() {
    static const std::vector<CardPtr> pack = MakePack();
    return pack;
}

// Gives each caller its own list of pointers to shuffle. The cards stay owned by the shared pack,
// whose order does not change.
std::vector<const Card*> PackCards() {
    std::vector<const Card*> cards;
    for (auto& c : Pack())
        cards.push_back(c.get());
    return cards;
}

// The way back from a rank to its card. The same rank stands for another card when the trump suit
// changes.
const Card* CardOf(int rank, Suit trump) {
    return Pack()[size_t(TrumpOrder::PackPositionOf(rank, trump))].get();
}

// Cards that are no trumps, and null entries, have rank -1 and are skipped before Bit is asked for
// them. The order of the cards does not matter to the result.
TrumpOrder::Mask TrumpsOf(const std::vector<const Card*>& cards, Suit trump) {
    TrumpOrder::Mask m = 0;
    for (const Card* c : cards)
        if (const int r = TrumpOrder::RankOf(c, trump); r >= 0) m |= TrumpOrder::Bit(r);
    return m;
}

constexpr Suit kSuits[] = {Suit::Heart, Suit::Diamond, Suit::Spade, Suit::Club};

TEST(TrumpOrder, RanksAreTheFourteenTrumpsWithTheirPoints) {
    for (Suit trump : kSuits) {
        int trumps = 0;
        for (const CardPtr& c : Pack()) {
            const int r = TrumpOrder::RankOf(c.get(), trump);
            EXPECT_EQ(r >= 0, DealRules::IsTrump(c.get(), trump)) << c->name;
            // What follows needs a real rank, so the non-trumps end here.
            if (r < 0) continue;
            ++trumps;
            // Rank and card must lead back to each other, which also rules out two trumps sharing
            // a rank.
            EXPECT_EQ(CardOf(r, trump), c.get()) << c->name;
            const DealRules::CardPoints p = DealRules::PointsOf(c.get());
            EXPECT_EQ(TrumpOrder::Points(r), p.points) << c->name;
            EXPECT_EQ(TrumpOrder::PointToWinner(r), p.toWinner) << c->name;
            EXPECT_EQ((TrumpOrder::kPointRanks & TrumpOrder::Bit(r)) != 0,
                      DealRules::IsPointCard(c.get(), trump));
        }
        EXPECT_EQ(trumps, TrumpOrder::kTrumps);
        EXPECT_EQ(TrumpOrder::PointsIn(TrumpOrder::kAll), DealRules::kDealPoints);
        EXPECT_EQ(TrumpOrder::RankOf(nullptr, trump), -1);
    }
}

TEST(TrumpOrder, TheHigherRankWinsEveryTrickOfTwoInEitherOrder) {
    for (Suit trump : kSuits)
        for (int a = 0; a < TrumpOrder::kTrumps; ++a)
            for (int b = 0; b < TrumpOrder::kTrumps; ++b) {
                // One card cannot be in a trick twice, which leaves 14 * 13 = 182 ordered pairs
                // for each suit.
                if (a == b) continue;
                const std::array<const Card*, 2> trick{CardOf(a, trump), CardOf(b, trump)};
                EXPECT_EQ(DealRules::TrickWinner(trick, trump), a > b ? 0 : 1)
                    << trick[0]->name << " " << trick[1]->name;
            }
}

TEST(TrumpOrder, CutToSixKeepsWhatTheDiscardsKeep) {
    std::mt19937 rng(7);
    std::vector<const Card*> pack = PackCards();
    for (int round = 0; round < 2000; ++round) {
        std::shuffle(pack.begin(), pack.end(), rng);
        const std::vector<const Card*> nine(pack.begin(), pack.begin() + 9);
        const Suit trump = kSuits[round % 4];
        const DealRules::DiscardPlan plan = DealRules::PlanDiscards(nine, trump, 0);
        // The plan's indices refer to the original nine. Cards are therefore blanked in a copy and
        // removed at the end; erasing at once would shift the later indices.
        std::vector<const Card*> kept = nine;
        for (int k : plan.hidden)
            kept[size_t(k)] = nullptr;
        std::vector<const Card*> shown;
        for (int k : plan.shown) {
            // The card is noted before its place is blanked, or only a null would be left to
            // record.
            shown.push_back(kept[size_t(k)]);
            kept[size_t(k)] = nullptr;
        }
        kept.erase(std::remove(kept.begin(), kept.end(), nullptr), kept.end());
        const TrumpOrder::Mask all = TrumpsOf(nine, trump);
        EXPECT_EQ(TrumpOrder::CutToSix(all), TrumpsOf(kept, trump));
        // The trumps that are cut must be exactly those shown. With the check above this also
        // means that no trump is among the hidden cards.
        EXPECT_EQ(TrumpOrder::Mask(all & ~TrumpOrder::CutToSix(all)), TrumpsOf(shown, trump));
    }
}

TEST(TrumpOrder, DealerKeepsTheSixTheDealersFillKeeps) {
    std::mt19937 rng(11);
    std::vector<const Card*> pack = PackCards();
    for (int round = 0; round < 2000; ++round) {
        std::shuffle(pack.begin(), pack.end(), rng);
        // The rest of the deck after the refills and the dealer's nine: 9 to 25 cards.
        const size_t size = 9 + size_t(round % 17);
        std::vector<const Card*> deck(pack.begin(), pack.begin() + long(size));
        const Suit trump = kSuits[round % 4];
        const TrumpOrder::Mask pool = TrumpsOf(deck, trump);
        DealRules::OrderDealerFill(std::span<const Card*>(deck), trump);
        // With fewer than six trumps in the deck these six include other cards, which TrumpsOf
        // leaves out.
        const std::vector<const Card*> six(deck.begin(), deck.begin() + 6);
        // Places 6 to 14, or fewer in a short deck: 9 cards give 3, and 15 or more give 9. At most
        // 14 - 6 = 8 trumps can be left over, so nine places are enough for them.
        const std::vector<const Card*> shown(deck.begin() + 6,
                                             deck.begin() + long(std::min(deck.size(), size_t(15))));
        EXPECT_EQ(TrumpOrder::DealerKeeps(pool), TrumpsOf(six, trump));
        EXPECT_EQ(TrumpOrder::Mask(pool & ~TrumpOrder::DealerKeeps(pool)), TrumpsOf(shown, trump))
            << "every trump the dealer does not keep is left face up";
    }
}

// A deal played with random cards, once on the compact form and once on the rules' own turn order, trick
// winner and points.
TEST(CompactDeal, PlaysLikeTheRules) {
    std::mt19937 rng(3);
    const std::array<int, 4> sides{0, 1, 0, 1};
    for (int round = 0; round < 3000; ++round) {
        const Suit trump = kSuits[round % 4];
        // Both ways of playing start from these masks, which stay unchanged so that the points can
        // be counted at the end.
        std::array<TrumpOrder::Mask, 4> hands{};
        for (int r = 0; r < TrumpOrder::kTrumps; ++r) {
            const int seat = int(rng() % 5);  // 4: nobody holds it
            // A seat stops at six cards, and a trump drawn for a full hand is held by nobody.
            // Hands can be uneven or empty, which brings seats that drop out early into the test.
            if (seat < 4 && TrumpOrder::Count(hands[size_t(seat)]) < 6)
                hands[size_t(seat)] |= TrumpOrder::Bit(r);
        }
        const int leader = int(rng() % 4);
        CompactDeal compact = CompactDeal::Start(hands, leader);

        std::array<TrumpOrder::Mask, 4> left = hands;
        std::array<bool, 4> out{};
        std::array<int, 2> points{};
        int lead = leader, turn = leader;
        bool over = false;
        while (!over) {
            std::array<const Card*, 4> trick{};
            for (;;) {
                // A seat is marked out only when its turn comes and its hand is empty. Its entry
                // in the trick stays null.
                if (!left[size_t(turn)]) {
                    out[size_t(turn)] = true;
                } else {
                    // The compact deal has to pass over empty hands by itself, so the two are
                    // compared only where a card is about to be played.
                    ASSERT_FALSE(compact.over);
                    ASSERT_EQ(compact.turn, turn);
                    // A random card of the hand.
                    std::vector<int> ranks;
                    // m & (m - 1) clears the lowest set bit, so a mask with ranks 1 and 3 yields
                    // 1, then 3, then ends.
                    for (TrumpOrder::Mask m = left[size_t(turn)]; m; m &= TrumpOrder::Mask(m - 1))
                        ranks.push_back(TrumpOrder::Lowest(m));
                    const int r = ranks[rng() % ranks.size()];
                    left[size_t(turn)] &= TrumpOrder::Mask(~TrumpOrder::Bit(r));
                    trick[size_t(turn)] = CardOf(r, trump);
                    // The same card goes to both sides, and the compact deal moves on to its next
                    // turn or trick by itself.
                    compact.Play(r);
                }
                const DealRules::TurnStep step = DealRules::NextTurn(turn, lead, out);
                turn = step.seat;
                if (step.trickOver) break;
            }
            const int winner = DealRules::TrickWinner(trick, trump);
            // No winner means that no seat had a card left to play, which ends the deal. If all
            // hands were dealt empty, this happens in the first round of turns.
            if (winner < 0) {
                over = true;
                break;
            }
            // Points are added per side and not simply to the winner, since a card can score for
            // the side that played it.
            const auto p = DealRules::TrickPoints(trick, winner, sides);
            points[0] += p[0];
            points[1] += p[1];
            // The winner leads the next trick even if that was its last card; the loop then marks
            // it out and passes on.
            lead = turn = winner;
        }
        EXPECT_TRUE(compact.over);
        EXPECT_EQ(compact.points, points);
        // Only trumps that were dealt can score, so the sum is taken from the hands. It shows that
        // no point is lost or counted twice.
        const int dealt = TrumpOrder::PointsIn(TrumpOrder::Mask(hands[0] | hands[1] | hands[2] | hands[3]));
        EXPECT_EQ(points[0] + points[1], dealt);
    }
}

}  // namespace
}  // namespace rv
