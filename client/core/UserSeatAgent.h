// Told when a game controller (offline or online) waits for the user in position 0: a bid, the trump choice,
// a card. The screens do not need it (they show the panels the controller shows); tests, the simulator and a
// headless bot client install one to answer through the same controls the screens use. Main thread only.
#pragma once

namespace rv {

class UserSeatAgent {
public:
    virtual ~UserSeatAgent() = default;
    // The bid panel is shown; `minBet` is the lowest bid allowed.
    virtual void OnBidRequested(int minBet, bool isDealer) {
        (void)minBet;
        (void)isDealer;
    }
    // The trump panel is shown.
    virtual void OnSuitRequested() {}
    // The user's turn began and the user holds a trump.
    virtual void OnTurnStarted() {}
};

}  // namespace rv
