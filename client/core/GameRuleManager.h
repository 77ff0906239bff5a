// The rules of the game as class-level operations on the table's seats: trumps, point cards, trick winners,
// cutting a hand to its trumps, the user's clickable cards and the dealer's fill. Both controllers, the
// dealer, the scoring and the bots ask these; each applies the plain rule of DealRules to the seats' hands
// and piles, so none restates a rule. Main thread only.
#pragma once

#include <vector>

#include "core/Card.h"

namespace rv {

class BasePlayer;

class GameRuleManager {
public:
    // A trump of the current deal (BaseGameController::BetSuit): its suit, or the other five of its colour.
    static bool IsCardPlayable(const Card* card);
    static bool IsCardPlayable(const CardPtr& card) { return IsCardPlayable(card.get()); }
    // The same for an explicit trump suit.
    static bool IsTrump(const Card* card, Suit suit);
    // Ace, two, five, ten or jack of trumps, or the other five of the trump colour.
    static bool IsCardPoint(const Card* card);
    static bool IsCardPoint(const CardPtr& card) { return IsCardPoint(card.get()); }
    // Points by face alone: 1 for faces 1, 2, 10, 11; 5 for a five; 0 otherwise and for none.
    static int CardPoint(const Card* card);
    static int CardPoint(const CardPtr& card) { return CardPoint(card.get()); }
    // The points of the card `player` played in trick `turnCount`. `isWinnerOrOwner` is false only for a
    // two, whose point stays with the side that played it; every other point goes to the trick's winner.
    static int GetCardPointFromPlayer(const BasePlayer* player, int turnCount, bool& isWinnerOrOwner);
    // The card each of `players` played in trick `turnCount` (none where it played nothing), in list order.
    static std::vector<const Card*> TrickCards(const std::vector<BasePlayer*>& players, int turnCount);
    // The position in `players` of the winner of trick `turnCount`, or -1 when nobody played in it.
    static int GetTurnWinnerIndex(const std::vector<BasePlayer*>& players, int turnCount, Suit suit);
    // Cuts the hand to its trumps after trumps are named (see the comments in the implementation).
    static void DiscardExtraCards(BasePlayer* player, Suit suit, bool showInPlayed, int minLeftCards);
    // Only the trumps of the user's hand stay clickable; the rest are dimmed.
    static void DisableNonPointCard(BasePlayer* player, Suit suit);
    // The dealer completes the dealer's hand from the rest of the deck.
    static void FillHandWithDeck(BasePlayer* player, std::vector<CardPtr>& deck);
};

}  // namespace rv
