// The rules: trumps and point cards, trick winners, cutting hands to their trumps, the user's clickable
// cards and the dealer's fill.
#include <gtest/gtest.h>

#include "client/core/CoreTestSupport.h"
#include "core/BaseGameController.h"
#include "core/GameRuleManager.h"

namespace rv {
namespace {

using test::C;
using test::Cs;
using test::Give;
using test::MakeSeat;
using test::Names;

// Drives GameRuleManager through tables of cases and compares the resulting cards by name. The
// trump suit reaches the rules in two ways: some calls take it as an argument, while others read
// the static BaseGameController::BetSuit, which has to be set before they run. TableFixture lays
// cards into the played piles of four seats, where the place in a pile is the number of the trick.
// FillFixture builds on it to run the dealer's fill, which reorders the deck it is given.
struct TrumpCase {
    Suit trumps;
    const char* card;
    bool trump;
    bool point;
    int points;  // CardPoint, by face alone
};

TEST(Rules, TrumpsAndPointCards) {
    const TrumpCase cases[] = {
        {Suit::Heart, "5D", true, true, 5},   {Suit::Heart, "5S", false, false, 5},
        {Suit::Heart, "5H", true, true, 5},   {Suit::Diamond, "5H", true, true, 5},
        {Suit::Heart, "AH", true, true, 1},   {Suit::Heart, "AD", false, false, 1},
        {Suit::Club, "5S", true, true, 5},    {Suit::Club, "2C", true, true, 1},
        {Suit::Club, "JC", true, true, 1},    {Suit::Club, "10C", true, true, 1},
        {Suit::Club, "KC", true, false, 0},   {Suit::Club, "9C", true, false, 0},
        {Suit::Spade, "JH", false, false, 1},
    };
    for (const auto& c : cases) {
        // IsCardPlayable and IsCardPoint get only the card, so the suit must be in BetSuit first.
        // Under Heart, 5D is a trump as the five of the other red suit and 5S is not. So a card
        // can have points by its face and still be no point card.
        BaseGameController::BetSuit = c.trumps;
        CardPtr card = C(c.card);
        EXPECT_EQ(GameRuleManager::IsCardPlayable(card), c.trump) << c.card;
        EXPECT_EQ(GameRuleManager::IsCardPoint(card), c.point) << c.card;
        EXPECT_EQ(GameRuleManager::CardPoint(card), c.points) << c.card;
    }
    EXPECT_FALSE(GameRuleManager::IsCardPlayable(nullptr));
    EXPECT_FALSE(GameRuleManager::IsCardPoint(nullptr));
}

// Four seats whose index in `seats` is also the number GetTurnWinnerIndex answers with. Seat 0
// alone is made with the flag set, and the tests below take it as the user.
struct TableFixture : test::CoreFixture {
    std::vector<BasePlayer*> seats;
    TableFixture() {
        for (int i = 0; i < 4; ++i)
            seats.push_back(Hooked(MakeSeat("Seat" + std::to_string(i), i == 0)));
    }
    // Puts one card per seat into trick `trick` ("" = the seat did not play).
    void Trick(const std::vector<std::string>& cards, int trick = 0) {
        for (size_t s = 0; s < cards.size(); ++s) {
            // An empty name leaves the seat's pile untouched, without even the filler cards below,
            // so the seat has nothing at this place.
            if (cards[s].empty()) continue;
            // Filler threes bring a short pile up to `trick` cards, so that the real card lands at
            // index `trick`. With an empty pile and trick 2, two threes go in and the card takes
            // place 2.
            while (seats[s]->Played->TotalCardsCount() < trick)
                seats[s]->AddCardInPlayed(C("3S"), true, false);
            seats[s]->AddCardInPlayed(C(cards[s]), true, false);
        }
    }
};

struct WinnerCase {
    const char* what;
    Suit trumps;
    std::vector<std::string> cards;
    // Index of the winning seat, or -1 when no seat has a card in the trick.
    int winner;
};

TEST_F(TableFixture, TrickWinners) {
    // The face decides these tricks, and the trump suit matters only between the two red fives. In
    // the draw of 4H, KD, 9S and 2C the king wins, so 2C gains nothing from being the one trump.
    const WinnerCase cases[] = {
        {"other five before the five of trumps", Suit::Heart, {"5D", "5H", "", ""}, 1},
        {"five of trumps before the other five", Suit::Heart, {"5H", "5D", "", ""}, 0},
        {"five of trumps first, others between", Suit::Heart, {"5H", "3H", "5D", "4H"}, 0},
        {"ace in third place beats an earlier king", Suit::Club, {"KC", "QC", "AC", "JC"}, 2},
        {"highest face", Suit::Spade, {"7S", "9S", "2S", "8S"}, 1},
        {"a seat that dropped out", Suit::Spade, {"", "9S", "", "10S"}, 3},
        {"nobody played", Suit::Spade, {"", "", "", ""}, -1},
        {"dealer draw: faces differ, clubs", Suit::Club, {"4H", "KD", "9S", "2C"}, 1},
        {"dealer draw: an ace wins", Suit::Club, {"4H", "KD", "AS", "QC"}, 2},
    };
    for (const auto& c : cases) {
        // Each case reads trick 0, the first card of a pile. Cards left from the case before would
        // be judged again.
        for (auto* s : seats)
            s->Played->Reset();
        Trick(c.cards);
        EXPECT_EQ(GameRuleManager::GetTurnWinnerIndex(seats, 0, c.trumps), c.winner) << c.what;
    }
    // Trick k is place k of every pile.
    for (auto* s : seats)
        s->Played->Reset();
    Trick({"KS", "AS", "2S", ""}, 0);
    Trick({"3S", "4S", "QS", ""}, 1);
    // The same piles give a winner per trick: place 0 holds KS, AS and 2S and goes to seat 1,
    // place 1 holds 3S, 4S and QS and goes to seat 2.
    EXPECT_EQ(GameRuleManager::GetTurnWinnerIndex(seats, 0, Suit::Spade), 1);
    EXPECT_EQ(GameRuleManager::GetTurnWinnerIndex(seats, 1, Suit::Spade), 2);
}

TEST_F(TableFixture, CardPointsFromPlayersAndWhoScoresThem) {
    BaseGameController::BetSuit = Suit::Diamond;
    Trick({"2D", "5H", "9D", "JD"});
    // Points for each seat's card, and whether they go to the trick's winner. The two keeps its
    // point with the seat that played it. 5H counts as the other red five under Diamond, and 9D is
    // worth nothing.
    const std::pair<int, bool> expected[] = {{1, false}, {5, true}, {0, true}, {1, true}};
    for (size_t s = 0; s < 4; ++s) {
        // Starts as false, so a true can only have been written by the call.
        bool toWinner = false;
        EXPECT_EQ(GameRuleManager::GetCardPointFromPlayer(seats[s], 0, toWinner), expected[s].first) << s;
        EXPECT_EQ(toWinner, expected[s].second) << s;
    }
    bool toWinner = false;
    // Place 5 lies beyond the single card in the pile. The call answers 0 points and still writes
    // toWinner.
    EXPECT_EQ(GameRuleManager::GetCardPointFromPlayer(seats[0], 5, toWinner), 0);
    EXPECT_TRUE(toWinner);
}

// A hand of nine before and after the cut to six. The two bool vectors run parallel to `pile`:
// entry k describes the card at place k.
struct HandCutCase {
    const char* what;
    Suit trumps;
    std::vector<std::string> hand;
    std::vector<std::string> keep;  // the hand afterwards, in place order
    std::vector<std::string> pile;  // the played pile afterwards, in order
    std::vector<bool> pileFaceUp;
    std::vector<bool> pileHighlighted;
};

TEST_F(TableFixture, DiscardExtraCards) {
    // With more than six trumps the surplus, here 8 - 6 = 2 or 9 - 6 = 3, goes face up from the
    // lowest non-point trump upwards, and non-trumps do not enter the pile. With six trumps or
    // none, the trumps all stay and the other cards go face down in hand order.
    const HandCutCase cases[] = {
        {"eight trumps of nine: the non-trump vanishes, then the queen and the king are shown",
         Suit::Heart,
         {"AH", "JH", "10H", "2H", "5H", "5D", "KH", "QH", "9C"},
         {"AH", "JH", "10H", "2H", "5H", "5D"},
         {"QH", "KH"},
         {true, true},
         {true, true}},
        {"no trumps: all nine lie face down",
         Suit::Spade,
         {"AH", "2H", "3H", "4D", "6D", "7D", "8H", "9H", "KD"},
         {},
         {"AH", "2H", "3H", "4D", "6D", "7D", "8H", "9H", "KD"},
         std::vector<bool>(9, false),
         std::vector<bool>(9, false)},
        {"six trumps keep all, the others lie face down",
         Suit::Club,
         {"3C", "AH", "4C", "5S", "KD", "6C", "7C", "QD", "8C"},
         {"3C", "4C", "5S", "6C", "7C", "8C"},
         {"AH", "KD", "QD"},
         {false, false, false},
         {false, false, false}},
        {"nine trumps: the three lowest non-point trumps are shown",
         Suit::Diamond,
         {"AD", "3D", "4D", "5H", "6D", "2D", "10D", "JD", "KD"},
         {"AD", "5H", "2D", "10D", "JD", "KD"},
         {"3D", "4D", "6D"},
         {true, true, true},
         {true, true, true}},
    };
    for (const auto& c : cases) {
        BasePlayer* p = seats[1];
        // The seat is reused, so its hand and pile are emptied before the next nine cards arrive.
        p->Reset();
        BaseGameController::BetSuit = c.trumps;
        Give(p, c.hand);
        GameRuleManager::DiscardExtraCards(p, c.trumps, true, 0);
        EXPECT_EQ(Names(p->Hand->Cards()), c.keep) << c.what;
        EXPECT_EQ(Names(p->Played->Cards()), c.pile) << c.what;
        // The second bound keeps the loop inside a pile that came out too short; the comparison
        // above has already reported that.
        for (size_t k = 0; k < c.pile.size() && k < p->Played->hand.size(); ++k) {
            CardVisibility* place = p->Played->hand[k];
            EXPECT_EQ(place->face() != CardVisibility::Face::Back, bool(c.pileFaceUp[k]))
                << c.what << " " << k;
            EXPECT_EQ(place->showEffect, bool(c.pileHighlighted[k])) << c.what << " " << k;
        }
    }
}

TEST_F(TableFixture, OnlyTheUsersTrumpsStayClickable) {
    BasePlayer* user = seats[0];
    Give(user, {"AS", "7H", "5C", "KS", "2D"});
    // All five cards start clickable, so a false below must come from the call.
    user->Hand->SetCardInteractable(true);
    // The call goes by trumps, not by points as its name suggests: KS is worth nothing and stays
    // clickable, while 2D has a point card's face and is dimmed. 5C stays as the other black five.
    GameRuleManager::DisableNonPointCard(user, Suit::Spade);
    const bool clickable[] = {true, false, true, true, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(user->Hand->hand[i]->IsInteractable(), clickable[i]) << i;
        EXPECT_FLOAT_EQ(user->Hand->hand[i]->colorMultiplier(), clickable[i] ? 1.f : 0.3f) << i;
    }
}

struct FillFixture : TableFixture {
    // Sixteen cards for the dealer: nine in hand, seven left in the deck.
    std::vector<CardPtr> deck = Cs({"3C", "QH", "9S", "2H", "KH", "4D", "JH"});
    // BetSuit must be set before the fill, which gets no suit as an argument. The nine hand cards
    // join the seven in `deck`, which afterwards holds all 16 in their new order.
    void Fill(BasePlayer* dealer) {
        BaseGameController::BetSuit = Suit::Heart;
        Give(dealer, {"7H", "5D", "AC", "6H", "9H", "KS", "10H", "8C", "4H"});
        GameRuleManager::FillHandWithDeck(dealer, deck);
    }
};

TEST_F(FillFixture, DealerKeepsThePointCardsThenTheHighestTrumps) {
    BasePlayer* dealer = seats[2];
    Fill(dealer);
    // The deck has grown from 7 to 16 cards. The range below reaches begin() + 11, so a shorter
    // deck has to stop the test here.
    ASSERT_EQ(deck.size(), 16u) << "the deck keeps its length";
    // Point cards in the order found, then the other trumps from the king down, then the rest.
    EXPECT_EQ(Names(std::vector<CardPtr>(deck.begin(), deck.begin() + 11)),
              (std::vector<std::string>{"2H", "JH", "5D", "10H", "KH", "QH", "9H", "7H", "6H", "4H", "3C"}));
    // The hand is the first six places of the ordered deck: the four point cards, then the king
    // and the queen.
    EXPECT_EQ(Names(dealer->Hand->Cards()), (std::vector<std::string>{"2H", "JH", "5D", "10H", "KH", "QH"}));
    // Of the ten others, positions 6 to 14 are considered: the trumps are shown, the rest left out.
    EXPECT_EQ(Names(dealer->Played->Cards()), (std::vector<std::string>{"9H", "7H", "6H", "4H"}));
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NE(dealer->Played->hand[k]->face(), CardVisibility::Face::Back);
        EXPECT_TRUE(dealer->Played->hand[k]->showEffect);
    }
}

TEST_F(FillFixture, TheUserAsDealerSeesNineOfTheTenLeftCards) {
    BasePlayer* user = seats[0];
    Fill(user);
    EXPECT_EQ(user->Hand->TotalCardsCount(), 6);
    auto shown = user->Played->Cards();
    ASSERT_EQ(shown.size(), 9u);
    // For the user the non-trumps are shown as well, so the pile equals deck places 6 to 14
    // unfiltered, 15 - 6 = 9 cards.
    EXPECT_EQ(Names(shown), Names(std::vector<CardPtr>(deck.begin() + 6, deck.begin() + 15)));
    // The tenth left card is never shown.
    for (auto& c : shown)
        EXPECT_NE(c, deck[15]);
    // Pile place 4 is deck place 6 + 4 = 10, the 3C that follows the ten trumps.
    EXPECT_FALSE(user->Played->hand[4]->showEffect);  // a non-trump, shown without highlight
}

}  // namespace
}  // namespace rv
