// The playing card, its suit, colour and skin, and the fixed pack of 52. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Graphic.h"

namespace rv {

enum class Suit : int32_t { Heart = 0, Diamond = 1, Spade = 2, Club = 3 };
enum class CardColor : int32_t { Red = 0, Black = 1 };
enum class CardSkin : int32_t { Default = 0, GoldCard = 1 };

// One card record. Records are made with the pack and shared by reference: hands, piles and decks hold
// pointers to them, never copies (a gold-skinned copy is the one exception, see CardDeck::InitDeck).
class Card {
public:
    static constexpr int kPackSize = 52;
    static constexpr int kFacesPerSuit = 13;

    // The card's identity: what travels in messages, saved hands and the gold-card collection.
    std::string name;
    int32_t face = 1;  // 1 ace, 2..10, 11 jack, 12 queen, 13 king
    Suit suit = Suit::Heart;
    CardColor color = CardColor::Red;
    SpritePtr image;
    rv::CardSkin CardSkin = rv::CardSkin::Default;
    SpritePtr Goldimage;

    static CardColor SuitToColor(Suit suit) { return CardColor(int32_t(suit) / 2); }
    // "A", "2".."10", "J", "Q", "K": the face label of the table's log lines.
    static std::string GetFaceName(const Card& card);

    // The card's name in the pack: face label and suit letter ("AH", "10D", "QS", "KC").
    static std::string NameFor(int face, Suit suit);
    // Where the card of this suit and face sits in the pack: suit x 13 + face - 1.
    static int PackPosition(Suit suit, int face) { return int(suit) * kFacesPerSuit + face - 1; }
    int PackPosition() const { return PackPosition(suit, face); }
};

using CardPtr = std::shared_ptr<Card>;

// The pack in its fixed order: suits in Suit order, within a suit faces 1 to 13. Every client of an online
// table shuffles positions of this list, so the order is part of the online contract and never changes.
std::vector<CardPtr> MakePack();

}  // namespace rv
