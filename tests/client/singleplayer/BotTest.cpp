// The bots: the hand evaluation, the three bidding strengths, and how each strength picks its card.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "client/singleplayer/TableSupport.h"
#include "core/BaseGameController.h"
#include "platform/Random.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"

namespace rv {
namespace {

using test::Give;

// Tests the computer players on hands given card by card: what a hand is worth as a bid in a suit,
// what the three strengths bid, and which card each picks. The fixture replaces a seat's hand with
// named cards and writes a bot's bid back to the seat, where the tests read it. One table of card
// choices is run twice, through seats and a controller and then through plain card lists, and both
// must give the same card. The last tests run the controller's turn and check that a bot answers
// after its delay, and only while its turn still stands.
struct BotFixture : test::TableFixture {
    void Hand(int seat, const std::vector<std::string>& cards) {
        // A seat keeps its cards from one case to the next, so the old hand is cleared first.
        Seat(seat)->Hand->Reset();
        Give(Seat(seat), cards);
    }
    // The bot's bid for a seat, written to the seat as the seat's own bid would be.
    void Bid(BaseBotAI* bot, int minBet, int seat) {
        const BotBid bid = bot->ChooseBid(minBet, Seat(seat));
        Seat(seat)->Bet = bid.bet;
        Seat(seat)->ChoosedSuit = bid.suit;
    }
};

struct ValueCase {
    std::vector<std::string> hand;
    Suit suit;
    int value;
};

TEST_F(BotFixture, HandEvaluationPerSuit) {
    // The notes beside the rows give the sum before its fraction is dropped: 3.5 - 1 = 2.5 counts
    // as 2, 9.4 + 2 = 11.4 as 11, and 0.6 - 1 as 0. The hand AH 5D 2H 7C stands here twice because
    // its worth depends on the suit asked for: 3 in hearts, 0 in clubs.
    const ValueCase cases[] = {
        {{"AS", "KS", "JS", "10S", "2S", "9S"}, Suit::Spade, 14},  // 6+1.9+.9+.8+1+.5 + 3 = 14.1
        {{"5H", "5D", "AH"}, Suit::Heart, 0},                      // both fives with three trumps
        {{"3C", "4C", "6C"}, Suit::Club, 0},                       // 0.6 - 1
        {{"KD", "QD"}, Suit::Diamond, 2},                          // 3.5 - 1
        {{"KS", "QS", "JS", "5S", "5C"}, Suit::Spade, 11},         // two fives, five trumps: 9.4 + 2
        {{"AH", "5D", "2H", "7C"}, Suit::Heart, 3},  // the ace after a five adds 1: 4.5 - 1 + ...
        {{"AH", "5D", "2H", "7C"}, Suit::Club, 0},
        {{"KH", "QH", "JH", "10H", "9H", "8H", "7H"}, Suit::Heart, 10},
        {{"AC", "KC", "QC", "JC", "10C", "9C", "8C", "7C", "6C"}, Suit::Club, 14},  // capped
    };
    for (const auto& c : cases) {
        Hand(1, c.hand);
        EXPECT_EQ(BaseBotAI::CheckCardsForBetWithSuit(c.suit, Seat(1), false), c.value) << c.hand[0];
    }
}

struct BidCase {
    const char* what;
    std::vector<std::string> hand;
    // The lowest bid open to the seat, such as 9 when the bid stands at 8. A dealer facing 14
    // still gets 14 here, because it may take that bid over.
    int minBet;
    bool dealer;
    // The bid expected from the bot; 0 is a pass.
    int bet;
    int suit;  // -1: any
};

TEST_F(BotFixture, MediumBidding) {
    // Hands worth 9, 10, 11 (in spades), 12 and 14.
    const std::vector<std::string> worth9 = {"KH", "QH", "JH", "10H", "9H", "8H", "3C", "4D", "6D"};
    // Differs from the hand above in one card: a seventh heart in place of the 6D lifts the worth
    // from 9 to 10.
    const std::vector<std::string> worth10 = {"KH", "QH", "JH", "10H", "9H", "8H", "7H", "3C", "4D"};
    const std::vector<std::string> worth11 = {"AS", "KS", "QS", "4S", "3S", "9H", "7D", "8D", "2H"};
    const std::vector<std::string> worth12 = {"AD", "KD", "QD", "JD", "3D", "9S", "7C", "8C", "2S"};
    const std::vector<std::string> worth14 = {"AS", "KS", "JS", "10S", "2S", "9S", "7D", "8H", "3H"};
    // The dealer bids no more than it needs: 9 with a hand worth 12, and 6 after three passes. The
    // other seats bid the full worth of the hand. A worth that only equals the minimum is not
    // enough for them at 9, where the bot passes, but is enough at 14, the highest bid. Suits are
    // numbers here: 0 for hearts, 1 for diamonds, 2 for spades.
    const BidCase cases[] = {
        {"not dealer, bid at 8: a hand worth 9 passes", worth9, 9, false, 0, -1},
        {"not dealer, bid at 8: a hand worth 10 bids 10", worth10, 9, false, 10, 0},
        {"dealer, bid at 8, worth 12: bids only 9", worth12, 9, true, 9, 1},
        {"dealer after three passes, worth 11 in spades: bids 6 in spades", worth11, 1, true, 6, 2},
        {"not dealer, bid at 13, worth 14: bids 14", worth14, 14, false, 14, 2},
        {"not dealer, bid at 14: passes", worth14, 15, false, 0, -1},
        {"dealer facing 14 with 14: takes it over", worth14, 14, true, 14, 2},
        {"nobody bid yet, worth 9: bids 9", worth9, 1, false, 9, 0},
    };
    for (const auto& c : cases) {
        Hand(1, c.hand);
        // Set in every case, since the flag would otherwise stay on the seat from the case before.
        Seat(1)->IsDealer = c.dealer;
        Bid(MediumAI::Instance, c.minBet, 1);
        EXPECT_EQ(Seat(1)->Bet, c.bet) << c.what;
        if (c.suit >= 0) {
            EXPECT_EQ(Seat(1)->ChoosedSuit, c.suit) << c.what;
        }
        // A pass must also leave no suit behind; a suit still standing from the previous case
        // would show here.
        if (c.bet == 0) {
            EXPECT_EQ(Seat(1)->ChoosedSuit, -1) << c.what;
        }
    }
}

TEST_F(BotFixture, DealerWithoutASuitStillNamesOne) {
    // Every suit evaluates to 0 (two fives with three trumps, three low cards...).
    Hand(3, {"5H", "5D", "3H", "3S", "4S", "6S", "3C", "4C", "6C"});
    Seat(3)->IsDealer = true;
    // With a minimum of 1 nobody has bid yet, so the dealer cannot pass. It has to bid 6 and name
    // one of the four suits although none is worth anything; which one is left open.
    for (BaseBotAI* bot :
         {static_cast<BaseBotAI*>(MediumAI::Instance), static_cast<BaseBotAI*>(HardAI::instance)}) {
        Bid(bot, 1, 3);
        EXPECT_EQ(Seat(3)->Bet, 6);
        EXPECT_GE(Seat(3)->ChoosedSuit, 0);
        EXPECT_LE(Seat(3)->ChoosedSuit, 3);
    }
}

TEST_F(BotFixture, EasyBidsAtRandomButTheForcedDealerAlwaysBids) {
    // A fixed seed gives the same draws on each run, so the share of bids checked below does not
    // vary by chance.
    Random::InitState(5);
    Hand(1, {"2H", "3H", "4H", "6S", "7S", "8S", "9C", "10C", "JD"});
    // The forced case: a dealer with a minimum of 1 may not pass in any of the 200 rounds, so a
    // bet of 0 would fail the lower limit of 6.
    Seat(1)->IsDealer = true;
    int passes = 0, bids = 0;
    for (int i = 0; i < 200; ++i) {
        Bid(EasyAI::Instance, 1, 1);
        ASSERT_GE(Seat(1)->Bet, 6);
        ASSERT_LE(Seat(1)->Bet, 14);
        ASSERT_GE(Seat(1)->ChoosedSuit, 0);
    }
    // From here on the seat is free to pass.
    Seat(1)->IsDealer = false;
    for (int i = 0; i < 500; ++i) {
        Bid(EasyAI::Instance, 9, 1);
        if (Seat(1)->Bet == 0) {
            ++passes;
        } else {
            ++bids;
            ASSERT_GE(Seat(1)->Bet, 10);  // above the lowest it may make
        }
    }
    // About one bid in five is expected. For 500 rounds the tolerance of 0.06 accepts from 70 to
    // 130 bids.
    EXPECT_NEAR(double(bids) / 500, 0.2, 0.06);
    EXPECT_GT(passes, 0);
}

TEST_F(BotFixture, HardBidsItsValueAndPassesBelowTheBid) {
    const std::vector<std::string> strong = {"AS", "KS", "JS", "10S", "2S", "9S", "7D", "8H", "3H"};
    Hand(1, strong);
    Seat(1)->IsDealer = false;
    Bid(HardAI::instance, 1, 1);
    // The exact worth is not fixed by this test. It is taken from the bot's own opening bid and
    // serves as the minimum in the next step.
    const int value = Seat(1)->Bet;
    EXPECT_GE(value, 6);
    EXPECT_EQ(Seat(1)->ChoosedSuit, 2);
    Bid(HardAI::instance, value, 1);  // the bid already stands at value - 1
    // A minimum equal to the hand's worth is not bid, with 14 as the one exception: a worth of 10
    // facing 10 passes, a worth of 14 facing 14 still bids.
    EXPECT_EQ(Seat(1)->Bet, value == 14 ? 14 : 0);
    // 15 is above the highest bid, so even the strongest hand has to pass.
    Bid(HardAI::instance, 15, 1);  // the bid stands at 14
    EXPECT_EQ(Seat(1)->Bet, 0);
}

TEST_F(BotFixture, HardValueGrowsWithStrength) {
    // Each hand adds strength to the one before in the same suit (spades).
    const std::vector<std::vector<std::string>> stronger = {
        {"3S", "4S", "7H", "8H", "9D", "JD", "2C", "6C", "QH"},
        {"3S", "4S", "6S", "8H", "9D", "JD", "2C", "6C", "QH"},
        {"3S", "4S", "6S", "KS", "9D", "JD", "2C", "6C", "QH"},
        {"3S", "4S", "6S", "KS", "AS", "JD", "2C", "6C", "QH"},
        {"3S", "4S", "6S", "KS", "AS", "5S", "2C", "6C", "QH"},
        {"3S", "4S", "6S", "KS", "AS", "5S", "5C", "2S", "QH"},
        {"3S", "4S", "6S", "KS", "AS", "5S", "5C", "2S", "QS"},
    };
    // Below the lowest worth, so the first hand passes the comparison with any value from 0 up.
    int previous = -1;
    for (size_t i = 0; i < stronger.size(); ++i) {
        Hand(1, stronger[i]);
        const int v = HardAI::BidValueForSuit(Suit::Spade, Seat(1), false);
        // An equal value is accepted, since a slightly better hand may still come to the same
        // whole number.
        EXPECT_GE(v, previous) << "hand " << i;
        previous = v;
    }
    EXPECT_LE(HardAI::BidValueForSuit(Suit::Spade, Seat(1), false), 14);
    Hand(1, stronger[0]);
    EXPECT_LT(HardAI::BidValueForSuit(Suit::Spade, Seat(1), false), 6) << "two low trumps are no bid";
    // The nine trumps are eight spades and the 5C: the five of the other suit of the same colour
    // counts as a trump too.
    Hand(1, stronger.back());
    EXPECT_GE(HardAI::BidValueForSuit(Suit::Spade, Seat(1), false), 9) << "nine trumps with the top cards";
    // The same cards are worth nothing in another suit.
    EXPECT_LT(HardAI::BidValueForSuit(Suit::Heart, Seat(1), false), 6);
}

// ---- card choice ------------------------------------------------------------------------------------

struct PlayCase {
    const char* what;
    AILevel level;
    // Partners sit opposite each other: 0 with 2, and 1 with 3.
    int seat;                                     // the bot's seat
    // Needs an entry for each of the four seats, because both tests index it from 0 to 3. The
    // other seats' cards matter as well, since the stronger bots take them into account. A card
    // already played is listed only under table, not here.
    std::vector<std::vector<std::string>> hands;  // per seat
    std::vector<std::string> table;               // the card each seat played in this trick, "" for none
    std::string expected;
};

// BotFixture is already a ::testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class BotPlays : public BotFixture, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(BotPlays, PicksTheCard) {
    const PlayCase& c = GetParam();
    // Hearts are trump in every row, which makes the 5D a trump as well. BetSuit is static, so it
    // is set here rather than relied on from an earlier test.
    BaseGameController::BetSuit = Suit::Heart;
    mgr->TurnCounter = 0;
    for (int s = 0; s < 4; ++s) {
        Hand(s, c.hands[size_t(s)]);
        if (!c.table[size_t(s)].empty()) OnTable(s, c.table[size_t(s)]);
    }
    BaseBotAI* bot = BaseBotAI::For(c.level);
    CardVisibility* place = bot->ChooseCard(Seat(c.seat), int(c.level));
    // Has to be an ASSERT, because the next line reads through the pointer.
    ASSERT_NE(place, nullptr) << c.what;
    EXPECT_EQ(place->card->name, c.expected) << c.what;
}

using L = AILevel;
// Several rows differ from a neighbour in one point. Easy plays its highest trump, 9H, from 7H 3H
// 9H, but its lowest once it holds the jack or the ace; the KC is no trump and is not considered
// there. Medium sees its partner's queen on the table twice: when the best trump of seat 3 is the
// jack it gives the 5D, and when seat 3 still holds the king it gives the 10H instead.
const PlayCase kPlayCases[] = {
    // Easy: plays by its own hand only (no Ruvak card in these hands, so no coin is thrown).
    {"easy with the jack and three low trumps plays its lowest",
     L::Easy,
     1,
     {{}, {"JH", "7H", "3H", "9H", "KC"}, {}, {}},
     {"", "", "", ""},
     "3H"},
    {"easy without a high trump plays its highest",
     L::Easy,
     1,
     {{}, {"7H", "3H", "9H"}, {}, {}},
     {"", "", "", ""},
     "9H"},
    {"easy with the ace skips it for its lowest",
     L::Easy,
     1,
     {{}, {"AH", "4H", "8H"}, {}, {}},
     {"", "", "", ""},
     "4H"},
    // Hard: seats that have not played count with their strongest trump.
    {"hard feeds its Ruvak card to a partner whose king beats the opponents' queen",
     L::Hard,
     1,
     {{"4H"}, {"JH", "5D"}, {}, {}},
     {"", "", "QH", "KH"},
     "5D"},
    {"hard holding only both fives plays the second",
     L::Hard,
     1,
     {{}, {"5H", "5D"}, {}, {}},
     {"KH", "", "", ""},
     "5D"},
    {"hard beats the best card it sees when the partner is behind",
     L::Hard,
     1,
     {{"9H"}, {"QH", "4H"}, {}, {"2H"}},
     {"", "", "10H", ""},
     "QH"},
    {"hard leading with a high trump plays its ace",
     L::Hard,
     0,
     {{"KH", "AH", "3H"}, {}, {}, {}},
     {"", "", "", ""},
     "AH"},
    // Medium: only the cards already played count (and, feeding its partner, the opponents' best trump).
    {"medium leads its strongest trump",
     L::Medium,
     2,
     {{}, {}, {"3H", "AH", "KH"}, {}},
     {"", "", "", ""},
     "AH"},
    {"medium feeds its Ruvak card when the opponents cannot beat the partner's queen",
     L::Medium,
     2,
     {{}, {}, {"5D", "7H"}, {"JH", "4H"}},
     {"QH", "", "", ""},
     "5D"},
    {"medium gives the ten to a partner who may lose to the king",
     L::Medium,
     2,
     {{}, {}, {"JH", "10H", "4H"}, {"KH"}},
     {"QH", "", "", ""},
     "10H"},
    {"medium beats an opponent's jack with its queen",
     L::Medium,
     2,
     {{}, {}, {"QH", "3H"}, {}},
     {"", "JH", "", ""},
     "QH"},
    {"medium under an opponent's king throws its two",
     L::Medium,
     2,
     {{}, {}, {"QH", "7H", "2H"}, {}},
     {"", "KH", "", ""},
     "2H"},
    {"medium with only both fives under a better card plays the other five",
     L::Medium,
     2,
     {{}, {}, {"5H", "5D"}, {}},
     {"", "9H", "", ""},
     "5D"},
};

// Each row becomes a test of its own, so one wrong choice does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P(Bots, BotPlays, ::testing::ValuesIn(kPlayCases));

// The same decisions on plain data alone, as the rules-only game runner asks them: no controller, no seats.
class BotPlaysOnPlainData : public ::testing::TestWithParam<PlayCase> {};

// Builds the same situation as PicksTheCard without a controller: each seat's hand and played card
// become lists of card pointers in a TableView. The bot answers with a position in its hand
// instead of a place on the table, and the card found there must be the one the row expects.
TEST_P(BotPlaysOnPlainData, PicksTheSameCard) {
    const PlayCase& c = GetParam();
    // Keeps the cards alive while the lists below hold bare pointers to them. Growing this vector
    // moves the owning pointers but not the cards, so the bare ones stay valid.
    std::vector<CardPtr> records;
    std::array<std::vector<const Card*>, 4> hands, piles;
    TableView table;
    table.trump = Suit::Heart;
    for (size_t s = 0; s < 4; ++s) {
        for (const CardPtr& card : test::Cs(c.hands[s])) {
            records.push_back(card);
            hands[s].push_back(card.get());
        }
        if (!c.table[s].empty()) {
            records.push_back(test::C(c.table[s]));
            piles[s].push_back(records.back().get());
        }
        // Set only after both lists of the seat are filled, so the table is given finished lists.
        table.hands[s] = hands[s];
        table.played[s] = piles[s];
    }
    EasyBot easy;
    MediumBot medium;
    HardBot hard;
    // The three bots are different types, so each arm is cast to the common base; the conditional
    // could not settle on one type otherwise.
    BaseBot& bot = c.level == L::Easy   ? static_cast<BaseBot&>(easy)
                   : c.level == L::Hard ? static_cast<BaseBot&>(hard)
                                        : static_cast<BaseBot&>(medium);
    const int place = bot.ChooseCard(table, c.seat, int(c.level));
    // The place is used as an index on the next line, so a negative answer has to stop the test
    // here.
    ASSERT_GE(place, 0) << c.what;
    EXPECT_EQ(hands[size_t(c.seat)][size_t(place)]->name, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Bots, BotPlaysOnPlainData, ::testing::ValuesIn(kPlayCases));

TEST_F(BotFixture, EasyHighestPlayPrefersAKingFoundAfterTheAce) {
    BaseGameController::BetSuit = Suit::Heart;
    // The order in the hand decides between these two cards, and the later one wins: ace then king
    // gives the king, king then ace gives the ace.
    Hand(1, {"AH", "KH"});
    EXPECT_EQ(EasyAI::Instance->GetCardVisibility(1, Seat(1))->card->name, "KH");
    Hand(1, {"KH", "AH"});
    EXPECT_EQ(EasyAI::Instance->GetCardVisibility(1, Seat(1))->card->name, "AH");
}

TEST_F(BotFixture, BotAnswersAfterTwoSeconds) {
    BaseGameController::BetSuit = Suit::Heart;
    Hand(1, {"9H", "3C"});
    Hand(0, {"4H"});  // the user's turn comes next, and nobody answers for it here
    mgr->TurnPlayerIndex = mgr->PrevTurnPlayerIndex = 1;
    mgr->EnableCurrentPlayerTurn();
    // At 1.9 seconds the bot must still be silent. The next 0.2 bring the time to 2.1, just past
    // its two-second delay.
    app.RunFor(1.9);
    EXPECT_TRUE(events.lines.empty());
    app.RunFor(0.2);
    // After seat 1 has played its trump, the turn passes seats 2 and 3, which were given no cards
    // in this test and are reported out, and stops at seat 0.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"play 1 0 9H", "out 2 0", "out 3 0"}));
    EXPECT_EQ(mgr->TurnPlayerIndex, 0);
}

TEST_F(BotFixture, AnAnswerWhoseTurnEndedPlaysNothing) {
    BaseGameController::BetSuit = Suit::Heart;
    Hand(3, {"8H"});
    mgr->TurnPlayerIndex = mgr->PrevTurnPlayerIndex = 3;
    mgr->EnableCurrentPlayerTurn();
    // Changed after the turn was handed to the bot, so its answer is already under way and must
    // notice, when the delay ends, that the turn is over.
    mgr->State = BaseGameController::GameState::StartingCardDistribution;  // the deal moved on meanwhile
    // Well past the two-second delay, so an empty event list means that the answer was dropped and
    // is not merely late.
    app.RunFor(3);
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(Seat(3)->Hand->TotalCardsCount(), 1);
}

}  // namespace
}  // namespace rv
