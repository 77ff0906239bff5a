// Lets a bot of a chosen strength take the user's decisions in position 0 of any game controller (tests,
// the simulator, a headless online client): it answers the bid panel, the trump panel and the user's turns
// through the same controls the screens use (the bid and suit buttons' handlers, a tap on a card of the
// hand), so the game loop it drives is the real one. Main thread only.
#pragma once

#include <functional>

#include "core/UserSeatAgent.h"
#include "platform/GameObject.h"
#include "singleplayer/BaseBotAI.h"

namespace rv {

class BaseGameController;
class BasePlayer;

class SeatAutomation : public Component, public UserSeatAgent {
public:
    AILevel level = AILevel::Medium;
    // How long the "user" looks at the table before answering.
    double thinkSeconds = 0;

    // Installs this object as the controller's agent for the user's seat.
    void Attach(BaseGameController* controller);

    void OnBidRequested(int minBet, bool isDealer) override;
    void OnSuitRequested() override;
    void OnTurnStarted() override;

    // The automated user's answers on plain data, which the rules-only game runner gives for the user's
    // seat too. The bid a click on the panel makes for the bid `wanted`: that bid when its button is
    // enabled, else the pass, else the lowest bid enabled (kNoBid: nothing is enabled).
    static int PanelBid(int wanted, const std::function<bool(int)>& enabled);
    // The trump suit it names: the suit it bid in, or, made the bidder without one, the best suit by the
    // hand's evaluation (a random one when none is worth anything); then the bot may think again.
    static int TrumpFor(BaseBot* bot, const BidSeat& me, int suitFromBid);

    int bidsAnswered() const { return bids_; }
    int cardsPlayed() const { return cards_; }

private:
    BasePlayer* User() const;
    Task Think();
    Task AnswerBid(int minBet);
    Task AnswerSuit();
    Task AnswerTurn(uint64_t turn);
    GameObject* ButtonFor(int bet) const;

    BaseGameController* controller_ = nullptr;
    int chosenSuit_ = -1;
    int bids_ = 0;
    int cards_ = 0;
};

}  // namespace rv
