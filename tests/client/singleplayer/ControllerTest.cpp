// The offline game loop: the bidding with its panel, the forced dealer and the double-penalty 14, the trump
// choice, and trick play with seats that drop out.
#include <gtest/gtest.h>

#include <functional>

#include "client/singleplayer/TableSupport.h"
#include "core/BaseGameController.h"
#include "core/ScoreManager.h"
#include "core/UserSeatAgent.h"
#include "platform/ui/Widgets.h"

namespace rv {
namespace {

using test::Give;

// Answers the bid panel by pressing a named button, after noting what the panel offered.
struct PanelAgent : UserSeatAgent {
    SinglePlayerGameManager* mgr = nullptr;
    std::string press;
    std::vector<bool> enabled, lines;
    int requests = 0;
    void OnBidRequested(int, bool) override {
        ++requests;
        enabled.clear();
        lines.clear();
        for (GameObject* b : mgr->BetButtons()) {
            enabled.push_back(b->GetComponent<Button>()->interactable());
            lines.push_back(b->Find("line")->activeSelf());
        }
    }
    // The panel stays up until a button is pressed, like a person thinking.
    void Press() {
        for (GameObject* b : mgr->BetButtons())
            if (b->name() == press) mgr->OnBetSelect(b);
    }
};

struct LoopFixture : test::TableFixture {
    PanelAgent agent;
    const std::vector<std::string> weak = {"2C", "3D", "4S", "6H", "7C", "8D", "9S", "3H", "4C"};
    const std::vector<std::string> fourteen = {"AS", "KS", "JS", "10S", "2S", "9S", "7D", "8H", "3H"};

    LoopFixture() {
        agent.mgr = mgr;
        mgr->userAgent = &agent;
    }
    void Hands(const std::vector<std::vector<std::string>>& hands) {
        for (int s = 0; s < 4; ++s) {
            Seat(s)->Reset();
            Give(Seat(s), hands[size_t(s)]);
        }
    }
    // Runs the bidding with seat `dealer` dealing; the user presses `press` when asked.
    void Bid(int dealer, const std::string& press) {
        mgr->Chip = dealer;
        Seat(dealer)->SetDealerStatus(true);
        agent.press = press;
        mgr->StartCoroutine(mgr->StartBet());
        app.RunUntil(
            [&] { return agent.requests > 0 || mgr->State == BaseGameController::GameState::SuitSelection; },
            30);
        if (agent.requests > 0) {
            app.RunFor(0.5);
            agent.Press();
        }
        app.RunUntil([&] { return mgr->State == BaseGameController::GameState::SuitSelection; }, 30);
    }
};

TEST_F(LoopFixture, ThreePassesForceTheDealer) {
    Hands({weak, weak, weak, weak});
    Bid(0, "6");
    ASSERT_EQ(agent.requests, 1);
    // Every bid is allowed, the pass button is not.
    EXPECT_EQ(agent.enabled,
              (std::vector<bool>{true, true, true, true, true, true, true, true, true, false}));
    EXPECT_EQ(agent.lines.back(), true);
    EXPECT_TRUE(Seat(0)->ForcedBet);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"bid 1 0", "bid 2 0", "bid 3 0", "bid 0 6"}));
    EXPECT_EQ(mgr->GetHighestBetPlayer(), Seat(0));
    EXPECT_EQ(mgr->TurnPlayerIndex, 0);
    EXPECT_FALSE(mgr->BetUI->activeSelf());
}

TEST_F(LoopFixture, DealerTakesAFourteenOverAFourteenWithDoublePenalty) {
    Hands({weak, fourteen, weak, weak});
    Bid(0, "14");
    ASSERT_EQ(agent.requests, 1);
    // 6 to 13 are crossed out, 14 and pass are open.
    EXPECT_EQ(agent.enabled,
              (std::vector<bool>{false, false, false, false, false, false, false, false, true, true}));
    EXPECT_EQ(agent.lines, (std::vector<bool>{true, true, true, true, true, true, true, true, false, false}));
    EXPECT_FALSE(Seat(0)->ForcedBet);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"bid 1 14", "bid 2 0", "bid 3 0", "bid 0 14 dp"}));
    EXPECT_EQ(mgr->GetHighestBetPlayer(), Seat(0));
    EXPECT_TRUE(Seat(0)->DoublePenalty);
    EXPECT_FALSE(Seat(1)->DoublePenalty);
}

TEST_F(LoopFixture, ASeatThatIsNotTheDealerFacingFourteenCanOnlyPass) {
    Hands({weak, weak, weak, fourteen});
    Bid(2, "0");  // seat 3 bids first, the user second
    ASSERT_EQ(agent.requests, 1);
    EXPECT_EQ(agent.enabled,
              (std::vector<bool>{false, false, false, false, false, false, false, false, false, true}));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"bid 3 14", "bid 0 0", "bid 1 0", "bid 2 0"}));
    EXPECT_EQ(mgr->GetHighestBetPlayer(), Seat(3));
}

TEST_F(LoopFixture, AnEqualBidDoesNotTakeTheBid) {
    const std::vector<std::string> nine = {"KH", "QH", "JH", "10H", "9H", "8H", "3C", "4D", "6D"};
    Hands({weak, nine, weak, weak});
    Bid(0, "9");  // seat 1 bids 9; the user as dealer answers 9 (the panel would not even offer it)
    EXPECT_EQ(agent.enabled[3], false);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"bid 1 9", "bid 2 0", "bid 3 0", "bid 0 9"}));
    EXPECT_EQ(mgr->GetHighestBetPlayer(), Seat(1));
    EXPECT_EQ(mgr->TurnPlayerIndex, 1);
}

TEST_F(LoopFixture, BotBidderNamesItsSuitAndTheDiscardsFollow) {
    Hands({weak, fourteen, weak, weak});
    Bid(0, "0");
    EXPECT_EQ(mgr->GetHighestBetPlayer(), Seat(1));
    app.RunUntil([&] { return mgr->State == BaseGameController::GameState::DistributingFinalHand; }, 5);
    EXPECT_TRUE(events.Has("trump 1 2"));
    EXPECT_EQ(BaseGameController::BetSuit, Suit::Spade);
    EXPECT_TRUE(Seat(1)->Profile->suitShown());
    EXPECT_TRUE(mgr->SuitObject->activeSelf());
}

// ---- trick play -------------------------------------------------------------------------------------

struct TrickFixture : LoopFixture {
    // Starts trick play with seat `leader` leading, hearts trumps, seat 0 answered by `card` picks.
    std::vector<std::string> userCards;
    void Play(int leader) {
        BaseGameController::BetSuit = Suit::Heart;
        BaseGameController::HighestBetPlayer = Seat(leader);
        Seat(leader)->Bet = 6;
        mgr->TurnCounter = 0;
        mgr->TurnPlayerIndex = mgr->PrevTurnPlayerIndex = leader;
        mgr->EnableCurrentPlayerTurn();
        app.RunUntil(
            [&] {
                // The user plays its first playable card whenever it is its turn.
                if (mgr->State == BaseGameController::GameState::GamePlay && mgr->TurnPlayerIndex == 0) {
                    for (auto* place : Seat(0)->Hand->hand)
                        if (place->card && place->IsInteractable()) {
                            Seat(0)->OnCardSelect(place);
                            Seat(0)->OnCardSelect(place);
                            break;
                        }
                }
                return !events.lines.empty() && events.lines.back().rfind("deal_end", 0) == 0;
            },
            120);
    }
};

TEST_F(TrickFixture, ALeaderWithoutTrumpsDropsOutAndTheTrickStillEndsAtItsSeat) {
    Hands({{"4H"}, {"9C"}, {"KH"}, {"2H", "3C"}});
    Play(1);
    const std::vector<std::string> expected = {
        "out 1 0",            // the leader holds no trump
        "play 2 0 KH",        //
        "play 3 0 2H",        //
        "play 0 0 4H",        // the turn would reach seat 1 next: the trick is over
        "trick 0 2 0:1",      // king wins; the two's point stays with B
        "out 2 1",            // the winner leads and has nothing left
        "out 3 1",            //
        "out 0 1",            //
        "deal_end 1 6 0:-6",  // nobody played in trick 1: the deal is over (B's bid of 6 failed)
    };
    EXPECT_EQ(events.lines, expected);
}

TEST_F(TrickFixture, TheDealEndsOnlyWhenEverySeatHasDroppedOut) {
    Hands({{"AH", "3C"}, {"5D", "10H"}, {"JH"}, {"2H", "5H", "KH"}});
    Play(0);
    const std::vector<std::string> expected = {
        "play 0 0 AH",
        "play 1 0 10H",
        "play 2 0 JH",
        "play 3 0 2H",
        "trick 0 0 3:1",
        // The winner has only a non-trump left; the two fives meet, the five of trumps wins.
        "out 0 1",
        "play 1 1 5D",
        "out 2 1",
        "play 3 1 5H",
        "trick 1 3 0:10",
        // Seats that are out are skipped; one that just ran out of trumps drops out on its turn.
        "play 3 2 KH",
        "out 1 2",
        "trick 2 3 0:0",
        // The last seat with cards has none left: nobody plays, the deal is over.
        "out 3 3",
        "deal_end 0 6 -6:11",
    };
    EXPECT_EQ(events.lines, expected);
    int points = 0;
    for (auto& l : events.lines)
        if (l.rfind("trick", 0) == 0) {
            auto colon = l.rfind(':');
            auto space = l.rfind(' ', colon);
            points += std::stoi(l.substr(space + 1, colon - space - 1)) + std::stoi(l.substr(colon + 1));
        }
    EXPECT_EQ(points, 14);
}

}  // namespace
}  // namespace rv
