// Plays the offline table through the test driver the way a person would: looks at what the screen shows
// and presses it. It decides like a simple player: it passes (or bids the lowest bid when it may not pass),
// names the suit it holds most of, and plays the first card it may play, by two taps or by a tap and a swipe.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "platform/TestDriver.h"
#include "platform/ui/Widgets.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv::test {

class TablePlayer {
public:
    explicit TablePlayer(Application& app) : app_(app), driver_(app) {}
    TestDriver& driver() { return driver_; }

    int bids = 0, suitChoices = 0, taps = 0, swipes = 0, cardsPlayed = 0;

    // What the user is asked for right now, if anything.
    enum class Ask { Nothing, Bid, Trump, Card, Results };
    Ask Asked() const {
        if (driver_.Visible("GameOverSinglePlayerResults")) return Ask::Results;
        if (driver_.Visible("BetUI") && AnyEnabledBid()) return Ask::Bid;
        if (driver_.Visible("SuitSelectionUi")) return Ask::Trump;
        if (FirstPlayable()) return Ask::Card;
        return Ask::Nothing;
    }

    // Answers what is asked; false when nothing was asked.
    bool Act() {
        switch (Asked()) {
            case Ask::Bid:
                return Bid();
            case Ask::Trump:
                return Trump();
            case Ask::Card:
                return PlayCard();
            default:
                return false;
        }
    }

    // Plays until the results show (or `maxSeconds` of game time pass).
    bool PlayToResults(double maxSeconds, const std::function<void()>& eachStep = {}) {
        double end = app_.time() + maxSeconds;
        while (app_.time() < end) {
            if (!driver_.RunUntil([&] { return Asked() != Ask::Nothing; }, end - app_.time())) return false;
            if (Asked() == Ask::Results) return true;
            if (eachStep) eachStep();
            EXPECT_TRUE(Act()) << driver_.lastError();
        }
        return false;
    }

    bool Bid() {
        GameObject* panel = driver_.Find("BetUI");
        GameObject* pass = panel->Find("0");
        GameObject* chosen = nullptr;
        if (Enabled(pass)) {
            chosen = pass;
        } else {
            for (int b = 6; b <= 14 && !chosen; ++b)
                if (Enabled(panel->Find(std::to_string(b)))) chosen = panel->Find(std::to_string(b));
        }
        if (!chosen) return false;
        ++bids;
        return driver_.ClickObject(chosen);
    }

    bool Trump() {
        SinglePlayer* me = SinglePlayerGameManager::Instance->Players[0];
        std::array<int, 4> count{};
        for (auto* place : me->Hand->hand)
            if (place->card) ++count[size_t(place->card->suit)];
        int best = 0;
        for (int s = 1; s < 4; ++s)
            if (count[size_t(s)] > count[size_t(best)]) best = s;
        ++suitChoices;
        return driver_.Click("SuitSelectionUi/Suit" + std::to_string(best));
    }

    // The first card of the user's hand that may be played, or none.
    CardVisibility* FirstPlayable() const {
        auto* mgr = SinglePlayerGameManager::Instance;
        if (!mgr || mgr->Players.empty()) return nullptr;
        for (auto* place : mgr->Players[0]->Hand->hand)
            if (place->card && place->IsInteractable() && place->gameObject()->activeInHierarchy() &&
                !place->animating())
                return place;
        return nullptr;
    }

    bool PlayCard() {
        CardVisibility* place = FirstPlayable();
        if (!place) return false;
        // The first touch raises the card; then every other card is played by a second touch and the rest
        // by an upward swipe.
        if (!place->isHighlighted && !driver_.ClickAt(VisiblePart(place, false))) return false;
        if (!place->isHighlighted) {
            ADD_FAILURE() << "the first touch did not raise the card";
            return false;
        }
        bool swipe = cardsPlayed % 2 == 1;
        ++cardsPlayed;
        if (swipe) {
            ++swipes;
            return SwipeUpAt(VisiblePart(place, true), 80);
        }
        ++taps;
        return driver_.ClickAt(VisiblePart(place, true));
    }

    // A point of the place that no neighbour covers: the left strip of a card in the fan, or the top of a
    // raised card, which stands above its neighbours.
    static Vec2 VisiblePart(CardVisibility* place, bool raised) {
        Rect r = place->gameObject()->WorldRect();
        float strip = r.w * 0.2f;
        return {r.x + strip, raised ? r.y + r.h - 20 : r.y + r.h / 2};
    }

    bool SwipeUpAt(Vec2 at, float units) {
        InputEvent e;
        e.type = InputEvent::Type::PointerDown;
        e.position = at;
        app_.events().Inject(e);
        app_.RunFrame();
        for (int i = 1; i <= 4; ++i) {
            e.type = InputEvent::Type::PointerMove;
            e.position = at + Vec2{0, units * float(i) / 4};
            app_.events().Inject(e);
            app_.RunFrame();
        }
        e.type = InputEvent::Type::PointerUp;
        app_.events().Inject(e);
        app_.RunFrame();
        return true;
    }

private:
    static bool Enabled(GameObject* o) {
        auto* b = o ? o->GetComponent<Button>() : nullptr;
        return b && b->IsInteractable();
    }
    bool AnyEnabledBid() const {
        GameObject* panel = driver_.Find("BetUI");
        if (!panel) return false;
        for (int b : {0, 6, 7, 8, 9, 10, 11, 12, 13, 14})
            if (Enabled(panel->Find(std::to_string(b)))) return true;
        return false;
    }

    Application& app_;
    mutable TestDriver driver_;
};

}  // namespace rv::test
