// A hand or a played pile: a fixed row of card places laid out side by side. Main thread only.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/Card.h"
#include "core/CardVisibility.h"
#include "platform/GameObject.h"

namespace rv {

class CardHand : public Component {
public:
    // The places in order; fixed by the scene.
    std::vector<CardVisibility*> hand;
    // Whether this hand may ever be clicked (only the user's hand).
    bool interactable = false;
    float spacing = 60;
    // Where the animated sort gathers the cards (working value).
    Vec2 sortTarget;

    void Reset();
    // Puts the card into the first empty place, face down; a full hand ignores it.
    void AddCard(const CardPtr& card, bool showEffect);
    // Packs the cards to the front, face down, keeping their highlight flags.
    void AdjustFinalHandUI();
    void ZoomHandUI(float scale, float extraSpacing, int count);
    // Hand order: suits hearts, diamonds, spades, clubs; within a suit ace, king, queen ... two.
    void SortCards();
    static void SortInHandOrder(std::span<CardPtr> cards);
    static void SortInHandOrder(std::span<const Card*> cards);
    // The animated sort, started on this hand; `onComplete` runs one frame after it has finished.
    TaskHandle SortAndAnimate(std::function<void()> onComplete = {});
    bool sorting() const { return sortTask_.Running(); }

    void ShowCards(bool animate = false);
    void HideCards();
    void ShowEffectCards();
    void SetCardInteractable(bool b);

    int AvailableCardCount() const;
    bool HasAnyInteractableCard() const;  // whether any trump is held
    int TotalCardsCount() const;
    // The cards held, in place order.
    std::vector<CardPtr> Cards() const;

    CardPtr PopCard(CardVisibility* place);
    CardVisibility* GetCardObjectFromName(const std::string& name) const;
    CardVisibility* PlaceOf(const Card* card) const;
    // One entry per place: the card's name, or "0" for an empty place.
    std::vector<std::string> GetCardsJsonList() const;
    void SetCardsFromJsonList(const std::vector<std::string>& list);
    std::string GetTopCardName() const;
    void ShowMoveAnimation(const CardPtr& card, Vec2 start);

private:
    Task SortTask(std::function<void()> onComplete);
    float PlaceWidth() const;
    TaskHandle sortTask_;
};

}  // namespace rv
