/*
 * Builds the 52 card records of the pack and derives each card's name from its face and suit.
 */
#include "core/Card.h"

namespace rv {

std::string Card::GetFaceName(const Card& card) {
    switch (card.face) {
        case 1:
            return "A";
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        default:
            return std::to_string(card.face);
    }
}

std::string Card::NameFor(int face, Suit suit) {
    static const char kSuitLetters[] = {'H', 'D', 'S', 'C'};
    Card probe;
    probe.face = face;
    // The mask keeps the index within the four letters; face 12 with suit 2 gives "QS".
    return GetFaceName(probe) + kSuitLetters[int(suit) & 3];
}

std::vector<CardPtr> MakePack() {
    std::vector<CardPtr> pack;
    pack.reserve(Card::kPackSize);
    for (int s = 0; s < 4; ++s) {
        for (int face = 1; face <= Card::kFacesPerSuit; ++face) {
            auto card = std::make_shared<Card>();
            card->suit = Suit(s);
            card->face = face;
            card->color = Card::SuitToColor(card->suit);
            card->name = Card::NameFor(face, card->suit);
            // Appending in loop order makes the index equal PackPosition: the queen of spades
            // lands at 2 x 13 + 11 = 37.
            pack.push_back(std::move(card));
        }
    }
    return pack;
}

}  // namespace rv
