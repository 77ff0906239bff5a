// Builds a single-player table from plain objects: the controller with the deck, dealer, scoring and the
// four bots, four seats with their hands, piles and panels, and the bid, trump and play controls, wired
// the way the offline game expects. Tests and the simulator use it as it is; the scene factory of the game
// screen can start from it and add the pictures and layout. Main thread only.
#pragma once

#include <array>

#include "platform/GameObject.h"

namespace rv {

class SinglePlayerGameManager;
class SinglePlayer;

struct SinglePlayerTableOptions {
    // Pictures and labels on every place and panel; without them the table is as light as it can be (the
    // views keep their state as data either way).
    bool widgets = false;
    int handPlaces = 9;
    int pilePlaces = 9;
};

struct SinglePlayerTable {
    GameObject* root = nullptr;
    SinglePlayerGameManager* manager = nullptr;
    std::array<SinglePlayer*, 4> seats{};

    static SinglePlayerTable Build(const SinglePlayerTableOptions& options = {});
};

}  // namespace rv
