// Seats, hands and card places: hand order, the saved-hand list, raising, swiping and the animated sort.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/core/CoreTestSupport.h"
#include "core/BaseGameController.h"
#include "core/GameRuleManager.h"
#include "core/PseudoRandom.h"
#include "platform/Input.h"

namespace rv {
namespace {

using test::C;
using test::Cs;
using test::Give;
using test::MakeSeat;
using test::Names;

struct OrderCase {
    std::vector<std::string> in;
    std::vector<std::string> out;
};

TEST(HandOrder, SuitsThenAceKingDownToTwo) {
    // Hearts come first, then diamonds, spades and clubs, with trumps playing no part. Ranks are
    // compared by value, so the ten goes above the three.
    const OrderCase cases[] = {
        {{"KH", "AS", "5D", "AH"}, {"AH", "KH", "5D", "AS"}},
        {{"2C", "3C", "AC", "KC", "10C"}, {"AC", "KC", "10C", "3C", "2C"}},
        {{"9S", "9D", "9C", "9H"}, {"9H", "9D", "9S", "9C"}},
        {{"JD", "QD", "2H", "AD", "4S", "AH"}, {"AH", "2H", "AD", "QD", "JD", "4S"}},
    };
    for (const auto& c : cases) {
        auto cards = Cs(c.in);
        CardHand::SortInHandOrder(cards);
        EXPECT_EQ(Names(cards), c.out);
    }
}

// The hand is never passed this deck, yet restoring a saved hand takes cards out of it, so the
// component has to exist.
struct HandFixture : test::CoreFixture {
    BasePlayer* user = Hooked(MakeSeat("User", true));
    CardDeck* deck = Hooked(GameObject::Create("Deck")->AddComponent<CardDeck>());
};

TEST_F(HandFixture, AddingNoCardLeavesTheSeatOutOfTheDeal) {
    user->IsEmptyHand = true;
    // A null card changes neither the count nor the empty-hand flag. The first real card clears
    // the flag and so brings the seat back into the deal.
    user->AddCardInHand(nullptr);
    EXPECT_TRUE(user->IsEmptyHand);
    EXPECT_EQ(user->Hand->TotalCardsCount(), 0);
    user->AddCardInHand(C("4S"));
    EXPECT_FALSE(user->IsEmptyHand);
}

TEST_F(HandFixture, AddsPackToTheFrontFaceDownAndAFullHandIgnoresMore) {
    Give(user, {"AH", "2H", "3H"});
    // Popping a card leaves its place empty. The others move up only when AdjustFinalHandUI is
    // called.
    user->Hand->PopCard(user->Hand->hand[0]);
    EXPECT_EQ(user->Hand->hand[0]->card, nullptr);
    user->Hand->AdjustFinalHandUI();
    EXPECT_EQ(Names(user->Hand->Cards()), (std::vector<std::string>{"2H", "3H"}));
    EXPECT_EQ(user->Hand->hand[0]->card->name, "2H");
    // Packing turns the cards face down even on the user's own seat.
    EXPECT_EQ(user->Hand->hand[0]->face(), CardVisibility::Face::Back);
    // The third place gave its card away in the packing, so it must be hidden again.
    EXPECT_FALSE(user->Hand->hand[2]->shown());
    // Two cards are left, so these seven fill the nine places exactly, and the JH that follows has
    // nowhere to go.
    Give(user, {"4H", "5H", "6H", "7H", "8H", "9H", "10H"});
    EXPECT_EQ(user->Hand->TotalCardsCount(), 9);
    user->AddCardInHand(C("JH"));
    EXPECT_EQ(user->Hand->TotalCardsCount(), 9);
    EXPECT_EQ(user->Hand->GetCardObjectFromName("JH"), nullptr);
}

TEST_F(HandFixture, SavedHandListRoundTrip) {
    PseudoRandom::SetSeed(3);
    deck->InitDeck(-1, false);
    for (int i = 0; i < 6; ++i)
        user->AddCardInHand(deck->GetRandomCard());
    user->Hand->PopCard(user->Hand->hand[1]);  // a gap in the middle
    // The list has one entry per place, with "0" for an empty one. Six cards less the popped one
    // give names at 0 and 2 to 5, and "0" at 1 and 6 to 8.
    auto list = user->Hand->GetCardsJsonList();
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[1], "0");
    EXPECT_EQ((std::vector<std::string>(list.begin() + 6, list.end())),
              (std::vector<std::string>{"0", "0", "0"}));
    // This card will be in the restored hand, which makes it a real name that the deck can no
    // longer supply further down.
    const std::string gone = list[3];
    // The top card is the one in the last occupied place, here 5, not the last of the nine.
    EXPECT_EQ(user->Hand->GetTopCardName(), list[5]);

    // Restoring takes the named cards out of a freshly built deck and packs them to the front.
    PseudoRandom::SetSeed(3);
    // The deck has to be whole again, since the cards named in the list were drawn from it above.
    deck->InitDeck(-1, false);
    // The hand still holds its five cards at this point. Ending up with just the listed five shows
    // that the call replaces the hand instead of adding to it.
    user->Hand->SetCardsFromJsonList(list);
    std::vector<std::string> expected;
    for (auto& n : list)
        if (n != "0") expected.push_back(n);
    EXPECT_EQ(Names(user->Hand->Cards()), expected);
    EXPECT_EQ(deck->gameDeck.size(), 52u - 5u);
    EXPECT_EQ(deck->GetCard(gone), nullptr);

    // A name that is not in the deck (any more) adds nothing.
    const std::string inDeck = deck->gameDeck.front()->name;
    // Only inDeck can be found: "0" is an empty place and the restore above took the other card
    // out. The five cards held before are dropped as well.
    user->Hand->SetCardsFromJsonList({"nonsense", "0", gone, inDeck});
    EXPECT_EQ(Names(user->Hand->Cards()), (std::vector<std::string>{inDeck}));
}

TEST_F(HandFixture, RaisingIsIdempotentAndResetPutsTheCardBack) {
    Give(user, {"AS"});
    CardVisibility* place = user->Hand->hand[0];
    const Vec2 start = place->gameObject()->localPosition();
    place->Highlight(true);
    const Vec2 raised = place->gameObject()->localPosition();
    EXPECT_FLOAT_EQ(raised.y - start.y, 50);
    // If a second raise added another 50 units, the lowering below would leave the card 50 above
    // its place.
    place->Highlight(true);  // already raised
    EXPECT_EQ(place->gameObject()->localPosition(), raised);
    place->Highlight(false);
    EXPECT_EQ(place->gameObject()->localPosition(), start);
    place->Highlight(true);
    // Resetting a raised place has to undo the raise too, or the next card dealt there would start
    // 50 units too high.
    place->Reset();
    EXPECT_EQ(place->gameObject()->localPosition(), start);
    EXPECT_FALSE(place->isHighlighted);
    EXPECT_FALSE(place->shown());
}

TEST_F(HandFixture, SwipeNeedsMoreThanFiftyUnitsUpward) {
    Give(user, {"AS"});
    CardVisibility* place = user->Hand->hand[0];
    int swipes = 0;
    place->SetAction([&](CardVisibility*) { ++swipes; });
    place->SetInteractable(true);
    app.RunFrame();
    // Moves the pointer through Input alone. The place gets no move event and follows the pointer
    // itself on each frame, which is why a frame is run after a move.
    auto pointer = [&](Vec2 p) {
        InputEvent e;
        e.type = InputEvent::Type::PointerMove;
        e.position = p;
        Input::Apply(e);
    };
    const Vec2 press{10, -200};
    pointer(press);
    PointerEventData down;
    down.position = press;
    // The press fixes the point from which the swipe is measured.
    place->OnPointerDown(down);
    // The limit is exclusive: at exactly 50 units nothing fires, but the tracking goes on, so one
    // more unit completes the same swipe.
    pointer({press.x, press.y + 50});
    app.RunFrame();
    app.RunFrame();
    EXPECT_EQ(swipes, 0) << "exactly 50 units";
    EXPECT_TRUE(place->isSwiping);
    pointer({press.x, press.y + 51});
    app.RunFrame();
    EXPECT_EQ(swipes, 1);
    // Firing ends the tracking. Otherwise the pointer, still 51 units up, would fire again on the
    // next frame.
    EXPECT_FALSE(place->isSwiping);
    app.RunFrame();
    EXPECT_EQ(swipes, 1) << "one swipe, one action";

    // A release ends the tracking; a place that cannot be clicked does not track at all.
    place->OnPointerDown(down);
    place->OnPointerUp(down);
    pointer({press.x, press.y + 200});
    app.RunFrame();
    EXPECT_EQ(swipes, 1);
    place->SetInteractable(false);
    place->OnPointerDown(down);
    EXPECT_FALSE(place->isSwiping);
}

TEST_F(HandFixture, AnimatedSortGathersSortsAndSpreadsInAboutFourTenthsOfASecond) {
    Give(user, {"KH", "AS", "5D", "AH"});
    app.RunFrame();
    // Positions are noted per place, not per card: sorting changes which card a place holds, and
    // the places themselves must return to where they were.
    std::vector<Vec2> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(user->Hand->hand[size_t(i)]->gameObject()->position());
    bool done = false;
    const double t0 = app.time();
    user->Hand->SortAndAnimate([&] { done = true; });
    EXPECT_TRUE(user->Hand->sorting());
    app.RunUntil([&] { return done; }, 2);
    ASSERT_TRUE(done);
    // The tolerance accepts anything from 0.40 to 0.50 seconds.
    EXPECT_NEAR(app.time() - t0, 0.45, 0.05);
    EXPECT_EQ(Names(user->Hand->Cards()), (std::vector<std::string>{"AH", "KH", "5D", "AS"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(user->Hand->hand[size_t(i)]->gameObject()->position(), starts[size_t(i)]);
        EXPECT_EQ(user->Hand->hand[size_t(i)]->face(), CardVisibility::Face::Front);
    }
}

TEST_F(HandFixture, AnimatedSortLeavesAHandThatChangedWhileGathering) {
    Give(user, {"KH", "AS", "5D", "AH"});
    app.RunFrame();
    user->Hand->SortAndAnimate();
    // One frame lets the gathering begin, so that the card is taken while the sort is under way.
    app.RunFrame();
    CardPtr played = user->Hand->PopCard(user->Hand->hand[1]);  // AS leaves the hand mid-sort
    app.RunUntil([&] { return !user->Hand->sorting(); }, 2);
    // A finished sort would give AH, KH, 5D. The remaining cards keep their old order, so the sort
    // was given up and AS was not put back.
    EXPECT_EQ(Names(user->Hand->Cards()), (std::vector<std::string>{"KH", "5D", "AH"}));
    EXPECT_EQ(user->Hand->GetCardObjectFromName(played->name), nullptr);
}

TEST_F(HandFixture, AnimatedSortKeepsEachCardsClickability) {
    BaseGameController::BetSuit = Suit::Heart;
    Give(user, {"2S", "AH", "3C", "KH"});
    app.RunFrame();
    // Everything is made clickable first, because the next call only switches off the cards that
    // are not trumps.
    user->Hand->SetCardInteractable(true);
    GameRuleManager::DisableNonPointCard(user, Suit::Heart);
    user->Hand->SortAndAnimate();
    app.RunUntil([&] { return !user->Hand->sorting(); }, 2);
    ASSERT_EQ(Names(user->Hand->Cards()), (std::vector<std::string>{"AH", "KH", "2S", "3C"}));
    // Before the sort the places read false, true, false, true. If the flags stayed with the
    // places, KH would be clickable and AH would not, so they have to travel with the cards.
    const bool clickable[] = {true, true, false, false};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(user->Hand->hand[i]->IsInteractable(), clickable[i]) << i;
}

TEST_F(HandFixture, SeatResetAndFinalBet) {
    Give(user, {"AS", "KS"});
    // Puts a card in the played pile too, so that Reset has to clear both piles.
    user->AddCardInPlayed(C("2S"), true, false);
    user->Bet = 9;
    user->ForcedBet = true;
    user->DoublePenalty = true;
    user->SetDealerStatus(true);
    user->ShowFinalBet(9);
    EXPECT_TRUE(user->finalBetShown());
    user->Reset();
    // The cleared value is -1 because 0 is already a bid, the pass.
    EXPECT_EQ(user->Bet, -1);
    EXPECT_FALSE(user->ForcedBet || user->DoublePenalty || user->IsDealer || user->IsReady);
    EXPECT_EQ(user->Hand->TotalCardsCount() + user->Played->TotalCardsCount(), 0);
    EXPECT_FALSE(user->finalBetShown());
    EXPECT_FALSE(user->Profile->chipActive());
}

TEST_F(HandFixture, BidButtonsAreReadByTheirName) {
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"6", 6}, {"14", 14}};
    for (auto [name, bet] : cases) {
        GameObject* button = GameObject::Create(name);
        user->OnBetSelect(button);
        EXPECT_EQ(user->Bet, bet);
    }
    // A bet of 7 is in none of the cases above, so neither a leftover value nor a 0 from an
    // unreadable name could pass for it.
    user->Bet = 7;
    user->OnBetSelect(GameObject::Create("Pass"));  // not a bid: ignored
    EXPECT_EQ(user->Bet, 7);
}

TEST_F(HandFixture, TurnReminderRepeatsEveryTenSecondsUntilTheTurnEnds) {
    app.RunFrame();
    user->TurnReminderStatus(true);
    // Reminders fall at about 10 and 20 seconds. The count of two also shows that none is played
    // at the start.
    app.RunFor(25);
    EXPECT_EQ(std::count(hooks.sounds.begin(), hooks.sounds.end(), "YourTurnReminder"), 2);
    user->DisableTurn();
    EXPECT_FALSE(user->IsTurnReminderOn);
    // Thirty seconds would be long enough for further reminders if the repeating had not stopped.
    app.RunFor(30);
    EXPECT_EQ(std::count(hooks.sounds.begin(), hooks.sounds.end(), "YourTurnReminder"), 2);
}

}  // namespace
}  // namespace rv
