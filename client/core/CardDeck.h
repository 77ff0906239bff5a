// The pack and the deck of the current deal: building, gold-card marking, the seeded shuffle and the draws.
// One per game scene. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Card.h"
#include "platform/GameObject.h"

namespace rv {

class CardDeck : public Component {
public:
    static inline CardDeck* instance = nullptr;
    // The card marked, in the current online deal, as the new gold card the user can win; empty when none.
    static inline std::string NewGoldCardName;

    CardDeck();

    // The pack in its fixed order; never reordered.
    std::vector<CardPtr> deck;
    // The deck of the current deal; its last element is the top card.
    std::vector<CardPtr> gameDeck;
    // What every face-down card view shows.
    SpritePtr cardBackFace;

    // Builds and shuffles gameDeck for a new deal. `goldCardIndex`: a pack position or -1.
    void InitDeck(int goldCardIndex, bool isMultiplayer);
    // Shuffles the list in place with the deck generator, one value per element.
    static void Sort(std::vector<CardPtr>& list);
    // Removes and returns the top card; none when the deck is empty.
    CardPtr GetRandomCard();
    // Removes and returns the first card of that name; none when there is no such card.
    CardPtr GetCard(const std::string& name);
    std::vector<CardPtr>& GetDeck() { return gameDeck; }

private:
    ClassInstance<CardDeck> instanceSlot_{this, instance};
};

}  // namespace rv
