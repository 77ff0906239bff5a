/*
 * Manages a row of card places: filling, packing, laying out, sorting and saving them. The places
 * in hand stay put as objects while card records move between them, and AddCard takes the first
 * empty place and then packs the row. Packing matters to the rest of the class, because SortTask
 * reads the cards only up to the first gap. SortAndAnimate gathers the places at one point,
 * rewrites their cards and spreads them again over several frames, so the hand can change
 * underneath it and is compared before anything is written back.
 */
#include "core/CardHand.h"

#include <utility>

#include "core/CardDeck.h"
#include "core/GameRuleManager.h"
#include "platform/Application.h"
#include "platform/Log.h"

namespace rv {

void CardHand::Reset() {
    for (auto* place : hand)
        place->Reset();
}

// With no empty place left the call changes nothing and the card is not taken in.
void CardHand::AddCard(const CardPtr& card, bool showEffect) {
    for (auto* place : hand) {
        if (!place->card) {
            place->SetCard(card, true, showEffect);
            AdjustFinalHandUI();
            return;
        }
    }
}

float CardHand::PlaceWidth() const {
    return hand.empty() ? 0.f : hand[0]->gameObject()->Size().x;
}

void CardHand::AdjustFinalHandUI() {
    // Packing keeps the order of the cards; most calls find them packed already and change nothing.
    size_t next = 0;
    int count = 0;
    for (size_t i = 0; i < hand.size(); ++i) {
        CardVisibility* place = hand[i];
        if (!place->card) continue;
        ++count;
        if (i != next) {
            // The card and its effect flag are taken out before Reset empties the place. With
            // cards in places 0, 2 and 3, the card of place 2 moves to 1 and then that of 3 to 2.
            CardPtr card = std::move(place->card);
            bool effect = place->showEffect;
            place->Reset();
            hand[next]->SetCard(std::move(card), true, effect);
        } else {
            // A card that stays where it is gets hidden, so a caller that wants the faces visible
            // must show them after packing.
            place->HideCard();
        }
        hand[next]->ColorChange(1);
        ++next;
    }
    for (size_t i = next; i < hand.size(); ++i)
        if (hand[i]->shown()) hand[i]->Reset();
    // An empty hand keeps its last size. Otherwise the places overlap by their spacing: a place
    // 100 wide, spacing 40 and six cards give 100 + 40 x 5 = 300.
    if (count > 0) {
        const Vec2 size = gameObject()->Size();
        const float width = PlaceWidth() + spacing * float(count - 1);
        if (size.x != width) gameObject()->SetSize({width, size.y});
    }
}

// Lays out the first count places from x = 0 and keeps each one's height. With spacing 40 and
// extraSpacing 20 the step is 60, so the sixth place sits at 300. The width is computed from count
// even when the hand has fewer places.
void CardHand::ZoomHandUI(float scale, float extraSpacing, int count) {
    const float step = spacing + extraSpacing;
    for (int i = 0; i < count && i < int(hand.size()); ++i) {
        GameObject* o = hand[size_t(i)]->gameObject();
        o->SetLocalPosition({step * float(i), o->localPosition().y});
    }
    Vec2 size = gameObject()->Size();
    gameObject()->SetSize({PlaceWidth() + step * float(count - 1), size.y});
    rect().localScale = {scale, scale};
    GameObject::MarkDirty();
}

namespace {
template <class C>
void InHandOrder(std::span<C> cards) {
    // Sorts by suit in enum order, and within a suit puts the ace first and the other faces from
    // high to low. Hearts 5, A, K become A, 5, K and then A, K, 5. Null entries are not allowed,
    // since both cards are dereferenced.
    for (size_t i = 0; i < cards.size(); ++i) {
        for (size_t j = i + 1; j < cards.size(); ++j) {
            const Card& a = *cards[i];
            const Card& b = *cards[j];
            bool swap = int(b.suit) < int(a.suit) ||
                        (b.suit == a.suit && a.face != 1 && (b.face == 1 || b.face > a.face));
            if (swap) std::swap(cards[i], cards[j]);
        }
    }
}
}  // namespace

void CardHand::SortInHandOrder(std::span<CardPtr> cards) {
    InHandOrder(cards);
}

void CardHand::SortInHandOrder(std::span<const Card*> cards) {
    InHandOrder(cards);
}

void CardHand::SortCards() {
    // This separate list keeps the records while the places are overwritten below.
    std::vector<CardPtr> cards = Cards();
    SortInHandOrder(cards);
    for (size_t i = 0; i < hand.size(); ++i) {
        if (i < cards.size()) {
            hand[i]->SetCard(cards[i], true, false);
        } else if (hand[i]->card || hand[i]->shown()) {
            hand[i]->Reset();
        }
    }
}

TaskHandle CardHand::SortAndAnimate(std::function<void()> onComplete) {
    // A sort that is stopped here does not reach its onComplete.
    if (sortTask_.Running()) StopCoroutine(sortTask_);
    sortTask_ = StartCoroutine(SortTask(std::move(onComplete)), "hand sort");
    return sortTask_;
}

Task CardHand::SortTask(std::function<void()> onComplete) {
    std::vector<CardVisibility*> moved;
    std::vector<CardPtr> cards;
    std::vector<Vec2> starts;
    CardVisibility* firstEmpty = nullptr;
    for (auto* place : hand) {
        // Reading ends at the first gap. A card beyond it makes the comparison after gathering
        // fail, so the order is then left alone.
        if (!place->card) {
            firstEmpty = place;
            break;
        }
        // A place still flying in is put where it was going, so that it is gathered from there.
        place->FinishAnimation();
        moved.push_back(place);
        cards.push_back(place->card);
        starts.push_back(place->gameObject()->position());
    }
    // The cards gather at the first empty place, or at the last card when the hand is full or that
    // place's position is exactly zero.
    Vec2 target = firstEmpty ? firstEmpty->gameObject()->position() : Vec2{};
    if ((!firstEmpty || (target.x == 0 && target.y == 0)) && !moved.empty())
        target = moved.back()->gameObject()->position();
    sortTarget = target;
    std::vector<CardPtr> sorted = cards;
    SortInHandOrder(sorted);

    // Gathering.
    float timer = 0;
    for (;;) {
        for (size_t i = 0; i < moved.size(); ++i)
            moved[i]->gameObject()->SetPosition(starts[i] + (target - starts[i]) * Clamp01(timer));
        // The test follows the move, so the final pass, with the timer clamped to 1, puts every
        // card exactly on the target. At 5 units a second this takes about 0.2 seconds.
        if (timer > 1) break;
        co_await NextFrame();
        timer += 5 * Time::deltaTime();
    }
    // The hand may have changed while the cards were gathering (a card played from it); writing the old
    // cards back would then return a played card to the hand, so the order is left as it is.
    bool unchanged = true;
    for (size_t i = 0; i < hand.size(); ++i) {
        // Places past the recorded cards must still be empty, so an added card counts as a change
        // just like a removed one.
        const CardPtr expected = i < cards.size() ? cards[i] : nullptr;
        if (hand[i]->card != expected) unchanged = false;
    }
    if (unchanged) {
        // A card keeps whether it can be clicked and its dimming when it moves to another place (the turn
        // may have begun while the hand was sorting).
        std::vector<std::pair<bool, float>> looks(sorted.size());
        // All looks are read before the first SetCard, while PlaceOf can still find each card in
        // its old place. The check above guarantees that it finds one.
        for (size_t i = 0; i < sorted.size(); ++i) {
            CardVisibility* from = PlaceOf(sorted[i].get());
            looks[i] = {from->IsInteractable(), from->colorMultiplier()};
        }
        for (size_t i = 0; i < hand.size(); ++i) {
            if (i < sorted.size()) {
                hand[i]->SetCard(sorted[i], false, false);
                hand[i]->SetInteractable(looks[i].first);
                hand[i]->ColorChange(looks[i].second);
            } else if (hand[i]->shown()) {
                hand[i]->Reset();
            }
        }
    } else {
        Log::Diagf("Hand sort skipped: the hand changed while it was sorting");
    }

    // Spreading.
    timer = 0;
    for (;;) {
        for (size_t i = 0; i < moved.size(); ++i)
            moved[i]->gameObject()->SetPosition(target + (starts[i] - target) * Clamp01(timer));
        if (timer > 1) break;
        co_await NextFrame();
        timer += 5 * Time::deltaTime();
    }
    // Sets the exact starting positions, free of any rounding left by the interpolation.
    for (size_t i = 0; i < moved.size(); ++i)
        moved[i]->gameObject()->SetPosition(starts[i]);

    co_await NextFrame();
    // Runs even when the new order was skipped, so it cannot take the hand to be sorted.
    if (onComplete) onComplete();
}

void CardHand::ShowCards(bool) {
    for (auto* place : hand)
        if (place->card) place->ShowCard();
}

void CardHand::HideCards() {
    for (auto* place : hand)
        if (place->card) place->HideCard();
}

void CardHand::ShowEffectCards() {
    for (auto* place : hand)
        if (place->card && place->showEffect) place->ShowCard();
}

void CardHand::SetCardInteractable(bool b) {
    // The hand's own interactable flag can veto a request to enable, but not one to disable.
    for (auto* place : hand)
        if (place->card) place->SetInteractable(b && interactable);
}

// Counts by the playable rule, not by occupied places, so it can differ from TotalCardsCount.
// Empty places pass null to IsCardPlayable, which therefore has to accept it.
int CardHand::AvailableCardCount() const {
    int n = 0;
    for (auto* place : hand)
        if (GameRuleManager::IsCardPlayable(place->card.get())) ++n;
    return n;
}

bool CardHand::HasAnyInteractableCard() const {
    for (auto* place : hand)
        if (GameRuleManager::IsCardPlayable(place->card.get())) return true;
    return false;
}

int CardHand::TotalCardsCount() const {
    int n = 0;
    for (auto* place : hand)
        if (place->card) ++n;
    return n;
}

std::vector<CardPtr> CardHand::Cards() const {
    std::vector<CardPtr> cards;
    cards.reserve(hand.size());
    for (auto* place : hand)
        if (place->card) cards.push_back(place->card);
    return cards;
}

CardPtr CardHand::PopCard(CardVisibility* place) {
    if (!place) return nullptr;
    CardPtr card = place->card;
    place->Reset();
    return card;
}

CardVisibility* CardHand::GetCardObjectFromName(const std::string& name) const {
    for (auto* place : hand)
        if (place->card && place->card->name == name) return place;
    return nullptr;
}

// Compares records, not names: a gold copy shares its name with the pack's card but is a different
// record.
CardVisibility* CardHand::PlaceOf(const Card* card) const {
    for (auto* place : hand)
        if (card && place->card.get() == card) return place;
    return nullptr;
}

std::vector<std::string> CardHand::GetCardsJsonList() const {
    std::vector<std::string> list;
    list.reserve(hand.size());
    // Empty places are written as "0", so the list has one entry per place.
    for (auto* place : hand)
        list.push_back(place->card ? place->card->name : std::string("0"));
    return list;
}

void CardHand::SetCardsFromJsonList(const std::vector<std::string>& list) {
    Reset();
    CardDeck* deck = CardDeck::instance;
    for (const auto& name : list) {
        // Gaps are not restored: "AH", "0", "KC" puts the king in place 1.
        if (name == "0" || !deck) continue;
        // GetCard takes the card out of the deck, so it cannot be drawn again; a name the deck no
        // longer holds is skipped.
        if (CardPtr card = deck->GetCard(name)) AddCard(card, false);
    }
}

std::string CardHand::GetTopCardName() const {
    // The search runs from the back, so the top card is the one in the last occupied place; an
    // empty hand gives an empty name.
    for (auto it = hand.rbegin(); it != hand.rend(); ++it)
        if ((*it)->card) return (*it)->card->name;
    return {};
}

void CardHand::ShowMoveAnimation(const CardPtr& card, Vec2 start) {
    if (CardVisibility* place = PlaceOf(card.get())) place->MoveCard(start);
}

}  // namespace rv
