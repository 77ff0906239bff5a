/*
 * Keeps the state of one card place and moves it about: a change of face is recorded as data
 * first, then copied to the Image if Awake found one. SetCard, ShowCard and HideCard pick the face
 * and make the place visible, while Reset empties and hides it. A press can lead to a click
 * through onClick or an upward drag through OnSwipe. Flights share the one task in anim_, and
 * starting a flight first finishes the previous one, so the resting position is never read in
 * mid-flight.
 */
#include "core/CardVisibility.h"

#include "core/CardDeck.h"
#include "platform/Application.h"
#include "platform/Input.h"

namespace rv {

void CardVisibility::Awake() {
    image_ = gameObject()->GetComponent<Image>();
}

void CardVisibility::Start() {
    // Places are made visible so that they start with the scene (an object that is hidden from its
    // creation on is never started, and the engine would keep checking it every frame); an empty one hides
    // itself here, before the first frame is drawn.
    if (!card) SetShown(false);
}

bool CardVisibility::shown() const {
    return gameObject()->activeSelf();
}

void CardVisibility::SetShown(bool show) {
    if (gameObject()->activeSelf() != show) gameObject()->SetActive(show);
}

// The face is recorded even when there is no picture for it: without a deck or a card, sprite_
// simply becomes null.
void CardVisibility::SetSprite(Face f) {
    face_ = f;
    switch (f) {
        case Face::Back:
            sprite_ = CardDeck::instance ? CardDeck::instance->cardBackFace : nullptr;
            break;
        case Face::Front:
            sprite_ = card ? card->image : nullptr;
            break;
        case Face::Gold:
            sprite_ = card ? card->Goldimage : nullptr;
            break;
    }
    if (image_ && image_->sprite != sprite_) image_->SetSprite(sprite_);
}

void CardVisibility::Reset() {
    card.reset();
    SetSprite(Face::Back);
    if (isHighlighted) {
        // Restores the position saved by Highlight, which is only meaningful while the place is
        // raised.
        gameObject()->SetLocalPosition(position);
        isHighlighted = false;
    }
    isSwiping = false;
    if (effect) effect->SetActive(false);
    showEffect = false;
    SetShown(false);
}

void CardVisibility::ShowCard() {
    SetSprite(card && card->CardSkin == CardSkin::GoldCard ? Face::Gold : Face::Front);
    SetShown(true);
    if (effect) effect->SetActive(showEffect);
}

void CardVisibility::HideCard() {
    // Comparing the picture as well as the face catches a deck back that changed while the place
    // was already face down. Without a deck, only the face decides.
    const SpritePtr& back = CardDeck::instance ? CardDeck::instance->cardBackFace : sprite_;
    if (face_ != Face::Back || sprite_ != back) SetSprite(Face::Back);
    // ShowCard does not undo this: a place turned face up again stays unclickable until
    // SetInteractable(true).
    interactable_ = false;
    if (effect && effect->activeSelf()) effect->SetActive(false);
    SetShown(true);
}

void CardVisibility::SetCard(CardPtr c, bool hide, bool showEffectFlag) {
    card = std::move(c);
    // The flag first, so that ShowCard draws the highlight it asks for.
    showEffect = showEffectFlag;
    if (hide) {
        HideCard();
    } else {
        ShowCard();
    }
}

void CardVisibility::SetInteractable(bool b) {
    interactable_ = b;
}

void CardVisibility::Highlight(bool highlight) {
    // Raising twice would overwrite the saved position with the raised one and move the place a
    // further 50 up.
    if (highlight == isHighlighted) return;
    Vec2 up{0, kRaise * float(upDirection)};
    if (highlight) {
        position = gameObject()->localPosition();
        gameObject()->SetPosition(gameObject()->position() + up);
    } else {
        gameObject()->SetPosition(gameObject()->position() - up);
    }
    isHighlighted = highlight;
}

void CardVisibility::ColorChange(float multiplier) {
    float g = Clamp01(multiplier);
    color_ = g;
    if (image_) image_->SetColor(Color(g, g, g, 1));  // a no-op when it has that colour already
}

void CardVisibility::OnPointerDown(const PointerEventData& e) {
    if (!interactable_) return;
    touchPosition = e.position;
    isSwiping = true;
    // After a quick release and new press the old task may still be waiting for its frame; it then
    // carries on with the new touchPosition.
    if (!swipe_.Running()) swipe_ = StartCoroutine(WatchSwipe(), "swipe");
}

void CardVisibility::OnPointerUp(const PointerEventData&) {
    isSwiping = false;
}

void CardVisibility::OnPointerClick(const PointerEventData&) {
    if (interactable_) onClick.Invoke(this);
}

// Checked every frame while a press lasts, by a task rather than a per-frame update, so that the many
// places that nobody touches cost the frame loop nothing.
Task CardVisibility::WatchSwipe() {
    while (isSwiping) {
        co_await NextFrame();
        // The flag is tested again because a release or Reset may have come during the wait. A
        // press at y 100 swipes above 150, not at exactly 150.
        if (isSwiping && Input::PointerPosition().y - touchPosition.y > kSwipeDistance) {
            // Cleared before the action runs, so one press gives at most one swipe.
            isSwiping = false;
            if (OnSwipe) {
                auto action = OnSwipe;  // the action may replace itself
                action(this);
            }
        }
    }
}

// ---- animations -------------------------------------------------------------------------------------

void CardVisibility::StartAnimation(Task t) {
    anim_ = StartCoroutine(std::move(t), "card flight");
}

void CardVisibility::FinishAnimation() {
    if (!anim_.Running()) return;
    StopCoroutine(anim_);
    anim_ = {};
    // Stopping the task skips its own last step, so the landing is done here, in the form that
    // flight would have used.
    if (animToAnchor_) {
        gameObject()->rect().anchoredPosition = animAnchor_;
        GameObject::MarkDirty();
    } else {
        gameObject()->SetPosition(animEnd_);
    }
}

void CardVisibility::ShowAndAnimate() {
    FinishAnimation();
    Vec2 end = gameObject()->position();
    animEnd_ = end;
    animToAnchor_ = false;
    // Moved before the card is shown, so that it does not appear at its destination first.
    gameObject()->SetPosition({0, 0});
    ShowCard();
    StartAnimation(FlyIn(end));
}

void CardVisibility::HideAndAnimate() {
    FinishAnimation();
    Vec2 end = gameObject()->position();
    animEnd_ = end;
    animToAnchor_ = false;
    gameObject()->SetPosition({0, 0});
    HideCard();
    StartAnimation(FlyIn(end));
}

Task CardVisibility::FlyIn(Vec2 end) {
    const Vec2 start{0, 0};
    float timer = 0;
    for (;;) {
        co_await NextFrame();
        // The timer gains 4 a second, so the card arrives after 0.25 seconds; the clamp holds it
        // there until the timer passes 1.1.
        if (timer > 1.1f) {
            gameObject()->SetPosition(end);
            co_return;
        }
        timer += 4 * Time::deltaTime();
        gameObject()->SetPosition(start + (end - start) * Clamp01(timer));
    }
}

void CardVisibility::MoveCard(Vec2 start) {
    FinishAnimation();
    Vec2 end = gameObject()->position();
    // Read together with `end` before the jump to `start`, which would change both.
    Vec2 anchored = gameObject()->rect().anchoredPosition;
    animToAnchor_ = true;
    animAnchor_ = anchored;
    gameObject()->SetPosition(start);
    StartAnimation(FlyFrom(start, end, anchored));
}

Task CardVisibility::FlyFrom(Vec2 start, Vec2 end, Vec2 anchored) {
    constexpr double kDuration = 0.2;
    const double t0 = Time::time();
    for (;;) {
        co_await NextFrame();
        // Measured from the clock, not summed per frame: at 0.05 seconds the card is a quarter of
        // the way, whatever the frame rate.
        double elapsed = Time::time() - t0;
        if (elapsed >= kDuration) {
            gameObject()->rect().anchoredPosition = anchored;
            GameObject::MarkDirty();
            co_return;
        }
        gameObject()->SetPosition(start + (end - start) * Clamp01(float(elapsed / kDuration)));
    }
}

}  // namespace rv
