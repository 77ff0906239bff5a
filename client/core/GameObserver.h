// What happens at a table, as it happens: deck builds, draws, bids, discards, refills, plays, tricks and
// scores. The dealer and the game controllers report to the observers added to them (the simulator's game
// log, tests, a bot's memory of what the table showed); every method does nothing by default. Seats are
// positions 0 to 3 in the controller's list. Main thread only.
#pragma once

#include <string_view>
#include <vector>

#include "core/Card.h"

namespace rv {

class GameObserver {
public:
    virtual ~GameObserver() = default;

    // A deck was built and shuffled; `seedBefore` is the deck generator's state just before.
    virtual void OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) {
        (void)purpose, (void)seedBefore, (void)deck;
    }
    // A card kept by a seat in the dealer draw.
    virtual void OnDraw(int seat, const Card& card) { (void)seat, (void)card; }
    virtual void OnDealer(int seat) { (void)seat; }
    // A seat's hand once the deal is complete, in place order.
    virtual void OnHand(int seat, const std::vector<CardPtr>& cards) { (void)seat, (void)cards; }
    virtual void OnBid(int seat, int bid, bool doublePenalty) { (void)seat, (void)bid, (void)doublePenalty; }
    virtual void OnTrump(int seat, Suit suit) { (void)seat, (void)suit; }
    // `hidden`: the non-trumps a seat discarded unseen; `shown`: the surplus trumps it laid face up.
    virtual void OnDiscard(int seat, const std::vector<CardPtr>& hidden, const std::vector<CardPtr>& shown) {
        (void)seat, (void)hidden, (void)shown;
    }
    virtual void OnRefill(int seat, const std::vector<CardPtr>& cards) { (void)seat, (void)cards; }
    // The dealer's six kept cards and the cards left face up on the dealer's pile.
    virtual void OnDealerFill(int seat, const std::vector<CardPtr>& kept, const std::vector<CardPtr>& shown) {
        (void)seat, (void)kept, (void)shown;
    }
    virtual void OnPlay(int seat, int trick, const Card& card) { (void)seat, (void)trick, (void)card; }
    virtual void OnDropOut(int seat, int trick) { (void)seat, (void)trick; }
    // A finished trick and the points it gave each partnership (A: seats 0 and 2, B: seats 1 and 3).
    virtual void OnTrick(int trick, int winner, int pointsA, int pointsB) {
        (void)trick, (void)winner, (void)pointsA, (void)pointsB;
    }
    // A finished deal: the deal scores after the bid rule and the game totals.
    virtual void OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB,
                           int totalA, int totalB) {
        (void)deal, (void)bidder, (void)bid, (void)doublePenalty, (void)scoreA, (void)scoreB, (void)totalA,
            (void)totalB;
    }
    virtual void OnGameEnd(bool teamAWon, int totalA, int totalB) {
        (void)teamAWon, (void)totalA, (void)totalB;
    }
};

// The observers of one dealer or controller, told in the order they were added. An observer is added by
// whoever owns it and removed before it goes away.
class GameObservers : public GameObserver {
public:
    void Add(GameObserver* observer);
    void Remove(GameObserver* observer);
    bool empty() const { return list_.empty(); }

    void OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) override;
    void OnDraw(int seat, const Card& card) override;
    void OnDealer(int seat) override;
    void OnHand(int seat, const std::vector<CardPtr>& cards) override;
    void OnBid(int seat, int bid, bool doublePenalty) override;
    void OnTrump(int seat, Suit suit) override;
    void OnDiscard(int seat, const std::vector<CardPtr>& hidden, const std::vector<CardPtr>& shown) override;
    void OnRefill(int seat, const std::vector<CardPtr>& cards) override;
    void OnDealerFill(int seat, const std::vector<CardPtr>& kept, const std::vector<CardPtr>& shown) override;
    void OnPlay(int seat, int trick, const Card& card) override;
    void OnDropOut(int seat, int trick) override;
    void OnTrick(int trick, int winner, int pointsA, int pointsB) override;
    void OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB, int totalA,
                   int totalB) override;
    void OnGameEnd(bool teamAWon, int totalA, int totalB) override;

private:
    std::vector<GameObserver*> list_;
};

}  // namespace rv
