// The pack, the deck generator, the shuffle and the gold-card marks of a deck build.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

#include "client/core/CoreTestSupport.h"
#include "core/CardDeck.h"
#include "core/PseudoRandom.h"

namespace rv {
namespace {

using test::CoreFixture;

// Pins the card order, the generator's numbers, the shuffle and the gold marks to exact values.
// This helper reduces cards to their pack positions, so two decks compare by order even when their
// card records differ. The generator keeps one global state, so tests that depend on its numbers
// call SetSeed first, and again before each repeat. DeckFixture adds a CardDeck whose calls to the
// upper layers are recorded; InitDeck builds `gameDeck` from the pack in `deck`.
std::vector<int> Positions(const std::vector<CardPtr>& cards) {
    std::vector<int> out;
    for (auto& c : cards)
        out.push_back(c->PackPosition());
    return out;
}

TEST(Pack, HoldsFiftyTwoDistinctReadableCardsInSuitThenFaceOrder) {
    auto pack = MakePack();
    ASSERT_EQ(pack.size(), 52u);
    std::set<std::string> names;
    for (size_t i = 0; i < pack.size(); ++i) {
        const Card& c = *pack[i];
        // Thirteen cards to a suit: position 22 gives suit 1 and face 22 % 13 + 1 = 10, the "10D"
        // expected below.
        EXPECT_EQ(int(c.suit), int(i) / 13);
        EXPECT_EQ(c.face, int(i) % 13 + 1);
        EXPECT_EQ(c.PackPosition(), int(i));
        EXPECT_EQ(c.color, Card::SuitToColor(c.suit));
        EXPECT_FALSE(c.name.empty());
        EXPECT_NE(c.name, "0");
        names.insert(c.name);
    }
    // The set drops duplicates, so 52 entries prove that no two cards share a name.
    EXPECT_EQ(names.size(), 52u);
    EXPECT_EQ(pack[0]->name, "AH");
    EXPECT_EQ(pack[22]->name, "10D");
    EXPECT_EQ(pack[51]->name, "KC");
    EXPECT_EQ(Card::SuitToColor(Suit::Diamond), CardColor::Red);
    EXPECT_EQ(Card::SuitToColor(Suit::Spade), CardColor::Black);
}

TEST(Pack, FaceLabels) {
    const std::pair<int, const char*> cases[] = {{1, "A"},  {2, "2"},  {10, "10"},
                                                 {11, "J"}, {12, "Q"}, {13, "K"}};
    for (auto [face, label] : cases) {
        Card c;
        c.face = face;
        EXPECT_EQ(Card::GetFaceName(c), label) << face;
    }
}

TEST(PseudoRandom, ValuesFromSeedOne) {
    PseudoRandom::SetSeed(1);
    // The state is multiplied by 134775813 and 1 is added: from 1 that gives 134775814.
    EXPECT_EQ(PseudoRandom::value(), 134775814);
    EXPECT_EQ(PseudoRandom::value(), 596792289);
    EXPECT_EQ(PseudoRandom::value(), 870078618);
    // The state is the last value itself, which lets a test save it and replay from it.
    EXPECT_EQ(PseudoRandom::Seed(), 870078618);
}

TEST(PseudoRandom, RangeFromSeedOne) {
    PseudoRandom::SetSeed(1);
    // The results are the values of the previous test modulo 52: 134775814 leaves 30, 596792289
    // leaves 41 and 870078618 leaves 6.
    EXPECT_EQ(PseudoRandom::Range(0, 52), 30);
    EXPECT_EQ(PseudoRandom::Range(0, 52), 41);
    EXPECT_EQ(PseudoRandom::Range(0, 52), 6);
}

TEST(PseudoRandom, NegativeIntermediateIsComplemented) {
    // 16 x 134775813 wraps to -2138554288; t + 1 is negative, so the value is its complement.
    PseudoRandom::SetSeed(16);
    // t + 1 is -2138554287, and the value is that number with its sign turned.
    EXPECT_EQ(PseudoRandom::value(), 2138554287);
}

// The seed whose next value is -2147483648: t must be 2147483647.
int32_t SeedBeforeMinimum() {
    // An odd number times itself is 1 modulo 8, so `a` is already its own inverse in the lowest 3
    // bits. Each step doubles the correct bits: 3, 6, 12, 24, 48, so five steps cover all 32.
    // Unsigned arithmetic makes the wrapping well defined.
    uint32_t a = 134775813u, inv = a;  // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i)
        inv *= 2u - a * inv;
    // Multiplying this seed by `a` cancels the inverse and leaves 0x7FFFFFFF, the wanted t.
    return int32_t(0x7FFFFFFFu * inv);
}

TEST(PseudoRandom, MinimumValueStaysNegativeAndTheShuffleStaysInside) {
    PseudoRandom::SetSeed(SeedBeforeMinimum());
    // t + 1 wraps to the minimum, which has no positive counterpart in 32 bits, so turning the
    // sign leaves it negative.
    EXPECT_EQ(PseudoRandom::value(), INT32_MIN);
    PseudoRandom::SetSeed(SeedBeforeMinimum());
    // The remainder takes the sign of the dividend: 2147483648 is 52 x 41297762 + 24, hence -24.
    EXPECT_EQ(PseudoRandom::Range(0, 52), -24);  // the formula applied unchanged

    // A shuffle that meets this value still permutes the list (and does so the same way every time).
    auto pack = MakePack();
    // Both lists copy the pointers, so they start in the same order and neither shuffle disturbs
    // the other.
    std::vector<CardPtr> a = pack, b = pack;
    PseudoRandom::SetSeed(SeedBeforeMinimum());
    CardDeck::Sort(a);
    PseudoRandom::SetSeed(SeedBeforeMinimum());
    CardDeck::Sort(b);
    EXPECT_EQ(Positions(a), Positions(b));
    auto sorted = Positions(a);
    // Sorted positions that read 0 to 51 show that no card was lost or doubled.
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(sorted[size_t(i)], i);
}

struct DeckFixture : CoreFixture {
    // The base fixture is constructed before this member, so the application and the hooks exist
    // when the deck is created.
    CardDeck* deck = Hooked(GameObject::Create("Deck")->AddComponent<CardDeck>());
};

TEST_F(DeckFixture, ShuffleOfThePackFromSeedOne) {
    // A copy is shuffled, so the deck's own pack keeps its order.
    std::vector<CardPtr> list = deck->deck;
    PseudoRandom::SetSeed(1);
    CardDeck::Sort(list);
    auto pos = Positions(list);
    ASSERT_EQ(pos.size(), 52u);
    EXPECT_EQ((std::vector<int>(pos.begin(), pos.begin() + 3)), (std::vector<int>{40, 41, 8}));
    EXPECT_EQ(pos[51], 43);  // the top card
    EXPECT_EQ(pos[50], 26);
    EXPECT_EQ(pos[49], 33);
}

TEST_F(DeckFixture, EachBuildDrawsExactlyOneValuePerCardAndDependsOnlyOnTheSeed) {
    PseudoRandom::SetSeed(12345);
    deck->InitDeck(-1, false);
    auto first = Positions(deck->gameDeck);
    const int32_t after = PseudoRandom::Seed();
    PseudoRandom::SetSeed(12345);
    // Stepping the generator 52 times by hand must reach the state the build left behind, one step
    // for each card. An extra or missing draw in the build would change every later number.
    for (int i = 0; i < 52; ++i)
        PseudoRandom::value();
    EXPECT_EQ(PseudoRandom::Seed(), after);

    // Rebuilding from the saved seed gives the same deck, even after the deck was drawn from.
    deck->GetRandomCard();
    deck->GetCard("QS");
    PseudoRandom::SetSeed(12345);
    deck->InitDeck(-1, false);
    EXPECT_EQ(Positions(deck->gameDeck), first);
}

TEST_F(DeckFixture, DrawsTakeTheTopAndNamedCards) {
    PseudoRandom::SetSeed(1);
    deck->InitDeck(-1, false);
    // The same card that the seed-one shuffle above leaves at index 51: draws take from the back
    // of the list.
    EXPECT_EQ(deck->GetRandomCard()->PackPosition(), 43);
    EXPECT_EQ(deck->gameDeck.size(), 51u);
    CardPtr named = deck->GetCard("7C");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "7C");
    EXPECT_EQ(deck->GetCard("7C"), nullptr);  // only once
    // 52 less the top card and "7C"; the second, failed lookup removes nothing.
    EXPECT_EQ(deck->gameDeck.size(), 50u);
    deck->gameDeck.clear();
    EXPECT_EQ(deck->GetRandomCard(), nullptr);
}

// One row of the table: `index` and `multiplayer` are passed to InitDeck, the online, state,
// reward and theme fields set up the hooks, and `marked` is the expected outcome.
struct GoldCase {
    const char* what;
    int index;
    bool multiplayer;
    bool online;
    BaseGameController::GameState state;
    bool reward;
    int theme;
    bool marked;
};

class GoldMarks : public DeckFixture, public ::testing::WithParamInterface<GoldCase> {};

TEST_P(GoldMarks, NewGoldCardOnlyWhenEveryConditionHolds) {
    const GoldCase& c = GetParam();
    hooks.online = c.online;
    hooks.onlineState = c.state;
    hooks.rewardActive = c.reward;
    hooks.theme = c.theme;

    // The build without a gold card comes first and gives the order to compare with; the same seed
    // is set again for the build under test.
    PseudoRandom::SetSeed(99);
    deck->InitDeck(-1, false);
    auto plain = Positions(deck->gameDeck);

    PseudoRandom::SetSeed(99);
    deck->InitDeck(c.index, c.multiplayer);
    // A gold mark never moves a card.
    EXPECT_EQ(Positions(deck->gameDeck), plain);
    int gold = 0;
    for (auto& card : deck->gameDeck)
        if (card->CardSkin == CardSkin::GoldCard) {
            ++gold;
            EXPECT_EQ(card->PackPosition(), c.index);
            EXPECT_NE(card, deck->deck[size_t(c.index)]) << "the mark is a separate record";
        }
    if (c.marked) {
        EXPECT_EQ(gold, 1);
        EXPECT_EQ(CardDeck::NewGoldCardName, deck->deck[size_t(c.index)]->name);
        EXPECT_TRUE(hooks.Called("Notice([TID_GoldCardNotify])"));
    } else {
        EXPECT_EQ(gold, 0);
        // The name is a static member, so one set by an earlier case must not show through here.
        EXPECT_EQ(CardDeck::NewGoldCardName, "");
        EXPECT_TRUE(hooks.calls.empty());
    }
}

using GS = BaseGameController::GameState;
// The first two rows expect a mark, the second at the lowest valid index and in another game
// state. Each later row changes a single condition of the first, so a failure points at that
// condition.
INSTANTIATE_TEST_SUITE_P(
    Deck, GoldMarks,
    ::testing::Values(
        GoldCase{"all conditions", 17, true, true, GS::StartingCardDistribution, true, 1, true},
        GoldCase{"first position", 0, true, true, GS::BetSelection, true, 1, true},
        GoldCase{"index -1", -1, true, true, GS::StartingCardDistribution, true, 1, false},
        GoldCase{"index 52", 52, true, true, GS::StartingCardDistribution, true, 1, false},
        GoldCase{"index 500", 500, true, true, GS::StartingCardDistribution, true, 1, false},
        GoldCase{"offline deck", 17, false, true, GS::StartingCardDistribution, true, 1, false},
        GoldCase{"no online controller", 17, true, false, GS::StartingCardDistribution, true, 1, false},
        GoldCase{"dealer draw", 17, true, true, GS::DealerSelection, true, 1, false},
        GoldCase{"no reward period", 17, true, true, GS::StartingCardDistribution, false, 1, false},
        GoldCase{"classic theme", 17, true, true, GS::StartingCardDistribution, true, 0, false}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "index -1"
        // becomes "index_m1".
        std::replace(n.begin(), n.end(), ' ', '_');
        std::replace(n.begin(), n.end(), '-', 'm');
        return n;
    });

TEST_F(DeckFixture, OwnedGoldCardsAreSeparateRecordsAndKeepThePackCardPlain) {
    // Owning two of "QS" still gives one gold card, as the total of 2 below shows.
    hooks.collection = {{"QS", 2}, {"5H", 1}};
    hooks.theme = 0;  // owned cards stay gold under the classic theme too
    PseudoRandom::SetSeed(7);
    deck->InitDeck(-1, false);
    int gold = 0;
    for (auto& card : deck->gameDeck) {
        bool owned = card->name == "QS" || card->name == "5H";
        EXPECT_EQ(card->CardSkin == CardSkin::GoldCard, owned) << card->name;
        if (owned) {
            ++gold;
            EXPECT_NE(card, deck->deck[size_t(card->PackPosition())]);
        }
    }
    EXPECT_EQ(gold, 2);
    // Queen of spades, position 2 x 13 + 11 = 37: the pack's record stays plain while its
    // counterpart in the built deck is gold.
    EXPECT_EQ(deck->deck[Card::PackPosition(Suit::Spade, 12)]->CardSkin, CardSkin::Default);

    // A later deck for a user without those cards shows the ordinary faces, with the pack's own records.
    hooks.collection.clear();
    // No seed is set, since the checks below look up each card by its own pack position and hold
    // for any order.
    deck->InitDeck(-1, false);
    for (auto& card : deck->gameDeck) {
        EXPECT_EQ(card->CardSkin, CardSkin::Default);
        // Compares pointers: without owned cards the deck holds the pack's own records, not
        // copies.
        EXPECT_EQ(card, deck->deck[size_t(card->PackPosition())]);
    }
}

}  // namespace
}  // namespace rv
