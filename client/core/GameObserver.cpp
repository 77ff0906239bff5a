/*
 * Passes each table event on to a list of registered observers, so a dealer or controller makes
 * one call without knowing who listens. The event methods all walk list_ from front to back and
 * hand over their arguments unchanged, storing nothing. As the list is itself a GameObserver, one
 * list can be added to another.
 */
#include "core/GameObserver.h"

#include <algorithm>

namespace rv {

// Null and already listed pointers are ignored, so the loops below need no null test and nobody
// hears an event twice through this list. The pointer is only borrowed; nothing here deletes it.
void GameObservers::Add(GameObserver* observer) {
    if (observer && std::find(list_.begin(), list_.end(), observer) == list_.end()) list_.push_back(observer);
}

void GameObservers::Remove(GameObserver* observer) {
    // std::remove moves the kept pointers forward in their order and erase cuts off the tail. A
    // pointer that was never added changes nothing.
    list_.erase(std::remove(list_.begin(), list_.end(), observer), list_.end());
}

void GameObservers::OnDeck(std::string_view purpose, int32_t seedBefore, const std::vector<CardPtr>& deck) {
    // The loop holds iterators into list_, so an observer must not call Add or Remove on this list
    // from inside a callback; the same goes for every event below.
    for (auto* o : list_)
        o->OnDeck(purpose, seedBefore, deck);
}
void GameObservers::OnDraw(int seat, const Card& card) {
    for (auto* o : list_)
        o->OnDraw(seat, card);
}
void GameObservers::OnDealer(int seat) {
    for (auto* o : list_)
        o->OnDealer(seat);
}
void GameObservers::OnHand(int seat, const std::vector<CardPtr>& cards) {
    for (auto* o : list_)
        o->OnHand(seat, cards);
}
void GameObservers::OnBid(int seat, int bid, bool doublePenalty) {
    for (auto* o : list_)
        o->OnBid(seat, bid, doublePenalty);
}
void GameObservers::OnTrump(int seat, Suit suit) {
    for (auto* o : list_)
        o->OnTrump(seat, suit);
}
void GameObservers::OnDiscard(int seat, const std::vector<CardPtr>& hidden,
                              const std::vector<CardPtr>& shown) {
    for (auto* o : list_)
        o->OnDiscard(seat, hidden, shown);
}
void GameObservers::OnRefill(int seat, const std::vector<CardPtr>& cards) {
    for (auto* o : list_)
        o->OnRefill(seat, cards);
}
void GameObservers::OnDealerFill(int seat, const std::vector<CardPtr>& kept,
                                 const std::vector<CardPtr>& shown) {
    for (auto* o : list_)
        o->OnDealerFill(seat, kept, shown);
}
void GameObservers::OnPlay(int seat, int trick, const Card& card) {
    for (auto* o : list_)
        o->OnPlay(seat, trick, card);
}
void GameObservers::OnDropOut(int seat, int trick) {
    for (auto* o : list_)
        o->OnDropOut(seat, trick);
}
void GameObservers::OnTrick(int trick, int winner, int pointsA, int pointsB) {
    for (auto* o : list_)
        o->OnTrick(trick, winner, pointsA, pointsB);
}
void GameObservers::OnDealEnd(int deal, int bidder, int bid, bool doublePenalty, int scoreA, int scoreB,
                              int totalA, int totalB) {
    for (auto* o : list_)
        o->OnDealEnd(deal, bidder, bid, doublePenalty, scoreA, scoreB, totalA, totalB);
}
void GameObservers::OnGameEnd(bool teamAWon, int totalA, int totalB) {
    for (auto* o : list_)
        o->OnGameEnd(teamAWon, totalA, totalB);
}

}  // namespace rv
