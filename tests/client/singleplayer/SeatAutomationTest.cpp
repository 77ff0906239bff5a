// The seat agent over a game controller that is not the offline one: a bot answers the bid panel, the
// trump panel and the user's turn through the controls alone, and a late answer never plays into a later
// turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/CoreTestSupport.h"
#include "core/BaseGameController.h"
#include "core/GameRuleManager.h"
#include "platform/ui/Widgets.h"
#include "singleplayer/MediumAI.h"
#include "singleplayer/SeatAutomation.h"

namespace rv {
namespace {

using test::Give;
using test::MakeSeat;

// A seat of another game: it only counts the taps its hand receives.
struct TappedSeat : BasePlayer {
    std::vector<std::string> taps;
    void NewTurn() { BeginTurn(); }
};

// The least a controller offers its screens: a bid panel and the two panel handlers.
struct ScriptController : BaseGameController {
    BasePlayer* bidder = nullptr;
    std::vector<int> suits;
    void OnBetSelect(GameObject* button) override {
        if (bidder) bidder->OnBetSelect(button);
    }
    void OnSuitSelect(int index) override { suits.push_back(index); }
    BasePlayer* CurrentBidder() const override { return bidder; }
};

struct AgentFixture : test::CoreFixture {
    MediumAI* bot = GameObject::Create("Bot")->AddComponent<MediumAI>();
    ScriptController* game = GameObject::Create("Game")->AddComponent<ScriptController>();
    SeatAutomation* agent = GameObject::Create("Agent")->AddComponent<SeatAutomation>();
    TappedSeat* me = MakeSeat<TappedSeat>("Me", true);

    AgentFixture() {
        game->BasePlayers = {me, MakeSeat("Left"), MakeSeat("Partner"), MakeSeat("Right")};
        game->BetUI = GameObject::Create("BetUI");
        for (int k = 0; k < 10; ++k)
            GameObject::Create(k < 9 ? std::to_string(6 + k) : "0", game->BetUI)->AddComponent<Button>();
        for (auto* place : me->Hand->hand)
            place->onClick.AddListener([this](CardVisibility* p) { me->taps.push_back(p->card->name); });
        agent->level = AILevel::Medium;
        agent->Attach(game);
        app.RunFrame();
        Give(me, {"3S", "AS", "KS", "JS", "10S", "2S", "9S", "7D", "8H"});
    }
};

TEST_F(AgentFixture, AnswersTheBidAndTheTrumpThroughThePanels) {
    ASSERT_EQ(game->userAgent, agent);
    game->State = BaseGameController::GameState::BetSelection;
    game->bidder = me;
    me->Bet = -1;
    agent->OnBidRequested(1, false);
    app.RunFrame();
    EXPECT_EQ(me->Bet, 14) << "the medium bot's bid, pressed on the panel";
    EXPECT_EQ(agent->bidsAnswered(), 1);

    game->State = BaseGameController::GameState::SuitSelection;
    agent->OnSuitRequested();
    app.RunFrame();
    EXPECT_EQ(game->suits, (std::vector<int>{int(Suit::Spade)})) << "the suit it bid in";
}

TEST_F(AgentFixture, NoBidWhenTheSeatIsNotTheBidder) {
    game->State = BaseGameController::GameState::BetSelection;
    game->bidder = game->BasePlayers[1];
    me->Bet = -1;
    agent->OnBidRequested(1, false);
    app.RunFrame();
    EXPECT_EQ(me->Bet, -1);
    EXPECT_EQ(agent->bidsAnswered(), 0);
}

TEST_F(AgentFixture, PlaysItsTurnByTappingTheCardTwice) {
    BaseGameController::BetSuit = Suit::Spade;
    me->Hand->Reset();
    Give(me, {"3S", "QS", "2S", "7D"});
    game->BasePlayers[3]->AddCardInPlayed(test::C("KS"), true, false);  // the opponent's king leads
    GameRuleManager::DisableNonPointCard(me, Suit::Spade);
    game->State = BaseGameController::GameState::GamePlay;
    game->TurnCounter = 0;
    game->TurnPlayerIndex = 0;
    game->PrevTurnPlayerIndex = 3;
    me->NewTurn();
    agent->OnTurnStarted();
    app.RunFrame();
    // The medium bot's own choice under a king it cannot beat: the two, which scores for its side.
    EXPECT_EQ(me->taps, (std::vector<std::string>{"2S", "2S"}));
    EXPECT_EQ(agent->cardsPlayed(), 1);
}

TEST_F(AgentFixture, ALateAnswerDoesNotPlayIntoALaterTurn) {
    BaseGameController::BetSuit = Suit::Spade;
    GameRuleManager::DisableNonPointCard(me, Suit::Spade);
    game->State = BaseGameController::GameState::GamePlay;
    agent->thinkSeconds = 1;
    me->NewTurn();
    agent->OnTurnStarted();
    app.RunFor(0.5);
    me->NewTurn();  // that turn ended and another began meanwhile
    app.RunFor(1);
    EXPECT_TRUE(me->taps.empty());
    EXPECT_EQ(agent->cardsPlayed(), 0);
}

}  // namespace
}  // namespace rv
