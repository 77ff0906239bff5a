// The three dealing sequences, with their animations, sounds and pauses: the dealer draw, the deal of nine,
// and the refill to six that ends with the dealer's fill. Every client of an online table runs them on the
// same deck, so the order in which cards leave the deck is part of the online contract. One per game scene.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/Card.h"
#include "core/GameObserver.h"
#include "core/Hook.h"
#include "platform/GameObject.h"
#include "platform/ui/Widgets.h"

namespace rv {

class BasePlayer;
class ChatHooks;
class GoldCardHooks;
class ProfileHooks;
class SoundHooks;

class CardDealer : public Component {
public:
    static inline CardDealer* Instance = nullptr;

    static constexpr double kDrawPause = 0.5;
    static constexpr double kPacketPause = 0.25;
    static constexpr double kRefillCardPause = 0.15;
    static constexpr double kUserRefillPause = 0.5;
    static constexpr double kDealerFillPause = 2;

    // Raised with the card's name when the user wins the new gold card.
    Event<const std::string&> OnGoldCardSelected;
    // Told what the sequences do (the simulator's log, a bot's memory of the table).
    GameObservers observers;
    // Installed by the scene: the dealing sounds, and what a won gold card involves (the upload, the user's
    // collection, the table chat's announcement).
    Hook<SoundHooks> sound;
    Hook<GoldCardHooks> goldCards;
    Hook<ProfileHooks> profiles;
    Hook<ChatHooks> chat;

    // The dealer's client's choice of the deal's gold-card slot: with probability `chance` a pack position
    // 0..52 (52 marks nothing, like -1), else -1. What it returns is what the other clients are told.
    static int ChooseGoldCardIndex(float chance);
    void ResetDeck(int goldcardIndex, bool isMultiplayer);
    // Gives `noOfCards` cards, one at a time, from the top of the deck to the player's hand.
    void DealCards(BasePlayer* player, int noOfCards, bool isMultiPlayer);
    // The top card; awards the new gold card when it is that card.
    CardPtr GetCard();
    // The gold-card award as a task (it completes at once).
    Task SaveGoldCard(CardPtr card);
    // The award itself: notify, upload, sound, count, announce. Clears CardDeck::NewGoldCardName first, so a
    // card is awarded at most once per deal.
    void AwardGoldCard(const std::string& cardName);
    void AddCardToCollection(const std::string& cardName);

    Task DistributeFourCards(std::vector<BasePlayer*> players, int starter);
    Task DistributeStartingCards(std::vector<BasePlayer*> players, int chip, bool isMultiPlayer);
    Task DistributeRemainingCards(std::vector<BasePlayer*> players, int starter, int turnIndex,
                                  bool isMultiPlayer);

private:
    ClassInstance<CardDealer> instanceSlot_{this, Instance};
    std::vector<CardPtr> dealt_;  // cards handed out by the last DealCards call
};

}  // namespace rv
