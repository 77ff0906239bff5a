// The pack and the deck of the current deal: building, gold-card marking, the seeded shuffle and the draws.
// One per game scene. Main thread only.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/Hook.h"
#include "platform/GameObject.h"

namespace rv {

class ArtHooks;
class GoldCardHooks;
class OnlineState;
class TextHooks;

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

    // Installed by the scene: which cards the user owns in gold and whether this deal offers a new one
    // (the reward period, the card theme, the online phase), and the notice's text.
    Hook<GoldCardHooks> goldCards;
    Hook<OnlineState> online;
    Hook<TextHooks> texts;
    // Installs the card art and gives the pack its faces.
    void SetArt(ArtHooks* impl);

    // Builds and shuffles gameDeck for a new deal. `goldCardIndex`: a pack position or -1.
    void InitDeck(int goldCardIndex, bool isMultiplayer);
    // Shuffles the list in place with the deck generator, one value per element (for the scene's records
    // and for plain card pointers, as a rules-only table keeps them).
    static void Sort(std::span<CardPtr> list);
    static void Sort(std::span<const Card*> list);
    // Removes and returns the top card; none when the deck is empty.
    CardPtr GetRandomCard();
    // Removes and returns the first card of that name; none when there is no such card.
    CardPtr GetCard(const std::string& name);
    std::vector<CardPtr>& GetDeck() { return gameDeck; }

private:
    ClassInstance<CardDeck> instanceSlot_{this, instance};
    Hook<ArtHooks> art_;
};

}  // namespace rv
