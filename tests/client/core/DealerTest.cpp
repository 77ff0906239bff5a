// The dealing sequences: the dealer draw, the deal of nine, the refill with the dealer's fill, and the
// gold-card award.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/core/CoreTestSupport.h"
#include "core/BaseGameController.h"
#include "core/CardDealer.h"
#include "core/GameObserver.h"
#include "core/GameRuleManager.h"
#include "core/PseudoRandom.h"
#include "platform/Random.h"

namespace rv {
namespace {

using test::C;
using test::Cs;
using test::Give;
using test::MakeSeat;
using test::Names;

struct DealerFixture : test::CoreFixture {
    GameObject* table = GameObject::Create("Table");
    CardDeck* deck = Hooked(table->AddComponent<CardDeck>());
    CardDealer* dealer = Hooked(table->AddComponent<CardDealer>());
    std::vector<BasePlayer*> seats;
    DealerFixture() {
        for (int i = 0; i < 4; ++i)
            seats.push_back(Hooked(MakeSeat("Seat" + std::to_string(i), i == 0)));
        app.RunFrame();
    }
    // Starts a dealing task on the dealer and runs it to its end.
    void Run(Task t) {
        TaskHandle h = dealer->StartCoroutine(std::move(t));
        app.RunUntil([&] { return !h.Running(); }, 60);
        ASSERT_FALSE(h.Running());
    }
};

TEST_F(DealerFixture, DealGoesInThreesFromTheSeatAfterTheDealer) {
    PseudoRandom::SetSeed(2024);
    deck->InitDeck(-1, false);
    const std::vector<CardPtr> order = deck->gameDeck;  // the last is the top
    const double t0 = app.time();
    Run(dealer->DistributeStartingCards(seats, 2, false));
    EXPECT_NEAR(app.time() - t0, 3.0, 0.1) << "twelve packets, a quarter second each";
    // Packet k of the deal (0..11) goes to seat (2 + 1 + k) mod 4: seat 3 first, the dealer last.
    std::vector<std::vector<CardPtr>> expected(4);
    for (int k = 0; k < 12; ++k)
        for (int j = 0; j < 3; ++j)
            expected[size_t((3 + k) % 4)].push_back(order[order.size() - 1 - size_t(3 * k + j)]);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(Names(seats[size_t(s)]->Hand->Cards()), Names(expected[size_t(s)])) << s;
    EXPECT_EQ(seats[3]->Hand->hand[0]->card, order.back()) << "the top card goes to seat 3";
    EXPECT_EQ(deck->gameDeck.size(), 16u);
    // The user's cards land face up, the others face down.
    EXPECT_EQ(seats[0]->Hand->hand[0]->face(), CardVisibility::Face::Front);
    EXPECT_EQ(seats[1]->Hand->hand[0]->face(), CardVisibility::Face::Back);
    EXPECT_EQ(std::count(hooks.sounds.begin(), hooks.sounds.end(), "CardDeal"), 12);
}

TEST_F(DealerFixture, DrawDropsARepeatedFaceSilently) {
    // Top of the deck first: 9H, 9S (the same face: dropped), KD, 4C, 2H.
    deck->gameDeck = Cs({"QS", "2H", "4C", "KD", "9S", "9H"});
    Run(dealer->DistributeFourCards(seats, 1));
    // The first card goes to seat 1 (the starter), then seats 2, 3, 0.
    EXPECT_EQ(seats[1]->Played->hand[0]->card->name, "9H");
    EXPECT_EQ(seats[2]->Played->hand[0]->card->name, "KD");
    EXPECT_EQ(seats[3]->Played->hand[0]->card->name, "4C");
    EXPECT_EQ(seats[0]->Played->hand[0]->card->name, "2H");
    EXPECT_EQ(seats[2]->Profile->LogTid(), "TID_Draws");
    EXPECT_EQ(seats[2]->Profile->LogExtra(), " K");
    EXPECT_EQ(Names(deck->gameDeck), (std::vector<std::string>{"QS"}));
    EXPECT_EQ(GameRuleManager::GetTurnWinnerIndex(seats, 0, Suit::Club), 2);
}

struct Recorder : GameObserver {
    std::vector<std::pair<int, std::vector<std::string>>> refills;
    std::vector<std::string> kept, shown;
    void OnRefill(int seat, const std::vector<CardPtr>& cards) override {
        refills.push_back({seat, Names(cards)});
    }
    void OnDealerFill(int, const std::vector<CardPtr>& k, const std::vector<CardPtr>& s) override {
        kept = Names(k);
        shown = Names(s);
    }
};

TEST_F(DealerFixture, RefillToSixThenTheDealerTakesTheRest) {
    Recorder rec;
    dealer->observers.Add(&rec);
    BaseGameController::BetSuit = Suit::Spade;
    Give(seats[1], {"AS", "KS", "QS", "JS", "10S", "9S"});  // six trumps already: nothing
    Give(seats[2], {"2S", "3S"});
    // seat 3 holds nothing; seat 0 is the dealer.
    Give(seats[0], {"7H", "8H", "5C", "4S", "2D", "3D", "6D", "7D", "8D"});
    // Top first: 6S, 5H, 4H, 3H, 2H, 7S, 8S, 4D, 9D, 10D.
    deck->gameDeck = Cs({"10D", "9D", "4D", "8S", "7S", "2H", "3H", "4H", "5H", "6S"});
    Run(dealer->DistributeRemainingCards(seats, 0, 1, false));
    ASSERT_EQ(rec.refills.size(), 3u);
    EXPECT_EQ(rec.refills[0], (std::pair<int, std::vector<std::string>>{1, {}}));
    EXPECT_EQ(rec.refills[1], (std::pair<int, std::vector<std::string>>{2, {"6S", "5H", "4H", "3H"}}));
    EXPECT_EQ(rec.refills[2],
              (std::pair<int, std::vector<std::string>>{3, {"2H", "7S", "8S", "4D", "9D", "10D"}}));
    EXPECT_EQ(seats[1]->Hand->TotalCardsCount(), 6);
    EXPECT_EQ(seats[3]->Hand->TotalCardsCount(), 6);
    // The deck is empty by now: the dealer keeps the best six of its own nine, the user sees the rest.
    EXPECT_EQ(rec.kept, (std::vector<std::string>{"5C", "4S", "7H", "8H", "2D", "3D"}));
    EXPECT_EQ(rec.shown, (std::vector<std::string>{"6D", "7D", "8D"}));
    // All piles are empty at the end; the dealer's hand is laid out and sorted for the user.
    for (auto* s : seats)
        EXPECT_EQ(s->Played->TotalCardsCount(), 0);
    EXPECT_EQ(Names(seats[0]->Hand->Cards()), (std::vector<std::string>{"8H", "7H", "3D", "2D", "4S", "5C"}));
}

TEST_F(DealerFixture, ShortDeckLeavesTheHandShort) {
    BaseGameController::BetSuit = Suit::Heart;
    deck->gameDeck = Cs({"2C", "3C"});
    seats[0]->IsDealer = true;
    Run(dealer->DistributeRemainingCards(seats, 0, 1, false));
    EXPECT_EQ(seats[1]->Hand->TotalCardsCount(), 2);
    EXPECT_EQ(seats[2]->Hand->TotalCardsCount(), 0);
}

TEST_F(DealerFixture, NewGoldCardIsAwardedOnceWhenTheUserReceivesIt) {
    hooks.me->userName = "alice";
    std::vector<std::string> selected;
    dealer->OnGoldCardSelected.AddListener([&](const std::string& n) { selected.push_back(n); });
    deck->gameDeck = Cs({"AH", "KH", "QD", "JC"});
    CardDeck::NewGoldCardName = "QD";
    // Another seat's draw of the marked card awards nothing on this client.
    dealer->DealCards(seats[1], 1, true);
    EXPECT_TRUE(hooks.calls.empty());
    dealer->DealCards(seats[0], 2, true);
    app.RunFrame();
    EXPECT_EQ(selected, (std::vector<std::string>{"QD"}));
    EXPECT_EQ(CardDeck::NewGoldCardName, "");
    EXPECT_TRUE(hooks.Called("SaveCard(QD)"));
    EXPECT_TRUE(hooks.Called("Chat(ReceiveCard,alice)"));
    EXPECT_EQ(std::count(hooks.sounds.begin(), hooks.sounds.end(), "<gold card>"), 1);
    ASSERT_TRUE(hooks.me->GoldCards);
    EXPECT_EQ(hooks.me->GoldCards->at("QD"), 1);

    // A second win of the same card raises its count; no subscribers needed.
    dealer->OnGoldCardSelected.RemoveAllListeners();
    dealer->AwardGoldCard("QD");
    EXPECT_EQ(hooks.me->GoldCards->at("QD"), 2);
}

TEST_F(DealerFixture, DealerFillAwardsTheGoldCardToTheUserAsDealer) {
    BaseGameController::BetSuit = Suit::Club;
    Give(seats[0], {"9H"});
    std::vector<CardPtr> rest = Cs({"AC", "7D"});
    CardDeck::NewGoldCardName = "AC";
    GameRuleManager::FillHandWithDeck(seats[0], rest);
    EXPECT_TRUE(hooks.Called("SaveCard(AC)"));
    EXPECT_EQ(CardDeck::NewGoldCardName, "");
}

// The dealer's client's gold-card slot: none at chance 0, always one of the 53 slots at chance 1 (the last,
// 52, marks no card), and about the chance's share of deals in between.
TEST(GoldCardSlot, TheChanceDecidesWhetherADealHasASlotAndEverySlotCanComeUp) {
    Random::InitState(42);
    std::set<int> slots;
    int withSlot = 0;
    for (int i = 0; i < 4000; ++i) {
        EXPECT_EQ(CardDealer::ChooseGoldCardIndex(0), -1);
        int s = CardDealer::ChooseGoldCardIndex(1);
        EXPECT_GE(s, 0);
        EXPECT_LE(s, Card::kPackSize);
        slots.insert(s);
        withSlot += CardDealer::ChooseGoldCardIndex(0.25f) >= 0;
    }
    EXPECT_EQ(slots.size(), size_t(Card::kPackSize + 1));
    EXPECT_NEAR(withSlot / 4000.0, 0.25, 0.03);
}

}  // namespace
}  // namespace rv
