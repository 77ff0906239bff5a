// One card place of a hand or a pile: the view of at most one card, face up, gold face or back; clickable,
// raised, dimmed; with its fly-in animations. The view state is kept here as data and mirrored onto the
// place's Image when the scene gave it one, so the core runs the same without it. The place is its own
// button (onClick), because it also needs the press and release for the swipe: give it no Button component.
// Main thread only.
#pragma once

#include <functional>

#include "core/Card.h"
#include "platform/GameObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Widgets.h"

namespace rv {

class CardVisibility : public Component,
                       public IPointerDownHandler,
                       public IPointerUpHandler,
                       public IPointerClickHandler {
public:
    // What the place's picture shows.
    enum class Face { Back, Front, Gold };

    static constexpr float kRaise = 50;          // how far a raised card moves up
    static constexpr float kSwipeDistance = 50;  // an upward move beyond this plays the card

    CardPtr card;
    Vec2 position;        // the local position saved when the place was raised
    int upDirection = 1;  // +1 raises upward on screen
    bool isHighlighted = false;
    Vec2 touchPosition;
    bool isSwiping = false;
    std::function<void(CardVisibility*)> OnSwipe;
    GameObject* effect = nullptr;  // optional highlight drawn around the card
    bool showEffect = false;
    // Raised by a click while the place is clickable; the scene binds it to the seat's card choice.
    Event<CardVisibility*> onClick;

    bool ShowEffect() const { return showEffect; }
    Face face() const { return face_; }
    // The picture shown now (none in headless runs).
    const SpritePtr& shownSprite() const { return sprite_; }
    float colorMultiplier() const { return color_; }
    bool shown() const;

    void Awake() override;
    void Start() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;

    void Reset();
    void ShowCard();
    void HideCard();
    void SetCard(CardPtr c, bool hide, bool showEffectFlag);
    void SetInteractable(bool b);
    bool IsInteractable() const { return interactable_; }
    const CardPtr& GetCard() const { return card; }
    // Shows or hides the place without touching its card.
    void SetShown(bool show);

    void Highlight(bool highlight);
    void HighlightCard(bool light) { ColorChange(light ? 1.f : 0.3f); }
    void ColorChange(float multiplier);
    void SetAction(std::function<void(CardVisibility*)> onSwipe) { OnSwipe = std::move(onSwipe); }

    // Fly in from the table centre face up, or face down with the button disabled.
    void ShowAndAnimate();
    void HideAndAnimate();
    // Fly from the world position `start` to this place in 0.2 seconds.
    void MoveCard(Vec2 start);
    bool animating() const { return anim_.Running(); }
    // Ends a running flight at once, with the place where the flight was taking it.
    void FinishAnimation();

private:
    Task WatchSwipe();
    Task FlyIn(Vec2 end);
    Task FlyFrom(Vec2 start, Vec2 end, Vec2 anchored);
    void StartAnimation(Task t);
    void SetSprite(Face f);

    Image* image_ = nullptr;
    Face face_ = Face::Back;
    SpritePtr sprite_;
    float color_ = 1;
    bool interactable_ = true;
    TaskHandle anim_;
    TaskHandle swipe_;
    Vec2 animEnd_;               // world position a flight ends at
    bool animToAnchor_ = false;  // the flight ends by restoring this anchored position instead
    Vec2 animAnchor_;
};

}  // namespace rv
