// The bot strengths in the scene: one component per strength, shared by every seat of that strength, that
// reads the table through the live game controller (BaseGameController::Current) and its seats
// (BasePlayer) into plain data and asks its strength's decisions (BaseBot) for a bid, a trump suit or a
// card; a card is played after the bot's pause. The same bots play the offline seats and, through a seat
// agent, the user's seat of any controller. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/GameObject.h"
#include "singleplayer/BaseBot.h"

namespace rv {

class CardVisibility;
class BasePlayer;

class BaseBotAI : public Component {
public:
    using AIState = BaseBot::AIState;

    // A bot answers its turn after this pause.
    static constexpr double kPlayDelay = 2;

    static BaseBotAI* For(AILevel level);

    // This strength's decisions.
    virtual BaseBot& Decisions() = 0;

    // Decides the card for `player` now and plays it after the pause.
    virtual void MakeTurn(BasePlayer* player, int levelIA);
    // The place this bot would play for `player` now, decided at once (also used to let a bot play the
    // user's seat through the user's own controls).
    CardVisibility* ChooseCard(BasePlayer* player, int levelIA);
    // The place to play for `player` now: the bot's choice, or its strongest trump when the choice holds
    // none (BaseBot::OrStrongest).
    CardVisibility* ChoosePlay(BasePlayer* player, int levelIA);
    // The place of the card of kind `cardType` (GetCardVisibility of the strength).
    CardVisibility* GetCardVisibility(int cardType, BasePlayer* player);
    // The bid for `player`, of whom the lowest bid allowed is `currmaxBet`.
    BotBid ChooseBid(int currmaxBet, const BasePlayer* player);

    // The seat of `player` in the live controller's list; 0 when not found.
    static int GetBotIndex(const BasePlayer* player);
    // What a bot reads of the scene: the live controller's table, with `player`'s own hand at its seat.
    const TableView& ReadTable(const BasePlayer* player);
    BidSeat ReadBidSeat(const BasePlayer* player);

    // ---- the same queries on a seat of the scene
    static TableView::Places HandOf(const BasePlayer* player, std::vector<const Card*>& places);
    static BidSeat BidSeatOf(const BasePlayer* player, std::vector<const Card*>& places);
    // The hand's bid value for one trump suit, 0 to 14. `isPartnerBidHigher` has no effect.
    static int CheckCardsForBetWithSuit(Suit suit, const BasePlayer* player, bool isPartnerBidHigher);
    static const Card* GetMaxCard(const BasePlayer* player);
    static CardVisibility* PlaceOf(const BasePlayer* player, const Card* card);

protected:
    // The place of `player`'s hand at `index` (a decision's answer), or none.
    static CardVisibility* PlaceAt(const BasePlayer* player, int index);
    // The delayed play of a turn: after the pause, the given place.
    void StartPlay(BasePlayer* player, CardVisibility* place);

private:
    Task PlayAfterDelay(BasePlayer* player, CardVisibility* place, uint64_t turn);

    TableView table_;
    std::array<std::vector<const Card*>, 4> hands_, piles_;
    std::vector<const Card*> own_;
};

}  // namespace rv
