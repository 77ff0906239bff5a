/*
 * Assembles a playable offline table in one call: a root object carrying the deck, dealer, scoring
 * and bots, four separate seat objects, and the panels a player clicks. Small helpers create the
 * objects, card places and profile panels, and the build step strings them together and returns
 * plain pointers to the result. Clicks flow the other way at run time, from a button or card place
 * through a listener to the controller or to the user's seat. Order matters: seats and panels
 * exist before the controller is added, and the controller receives its pointers last.
 */
#include "singleplayer/SinglePlayerTable.h"

#include <string>
#include <vector>

#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/PlayerProfile.h"
#include "core/ScoreManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Widgets.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv {

namespace {

constexpr Vec2 kPlaceSize{80, 112};
// Seats in playing order: the user at the bottom, then left, top, right.
constexpr Vec2 kSeatPositions[4] = {{0, -250}, {-500, 0}, {0, 250}, {500, 0}};
// Relative to the seat, each offset pushes the pile towards the middle of the table: seat 0 at y
// -250 plus 130 puts its pile at y -120, and seat 1 at x -500 plus 160 puts it at x -340.
constexpr Vec2 kPileOffsets[4] = {{0, 130}, {160, 0}, {0, -130}, {-160, 0}};

// A null parent makes a top-level object; otherwise the position is given relative to the parent.
GameObject* Make(const std::string& name, GameObject* parent, Vec2 pos = {}, Vec2 size = {100, 100}) {
    GameObject* o = GameObject::Create(name, parent);
    o->rect().sizeDelta = size;
    o->rect().anchoredPosition = pos;
    return o;
}

// The places run to the right from the hand's own origin, place i at i times the spacing, and are
// pushed in that order, so the index in the hand is also the place number.
CardHand* MakeHand(const std::string& name, GameObject* parent, Vec2 pos, int places, bool widgets) {
    GameObject* o = Make(name, parent, pos, {kPlaceSize.x, kPlaceSize.y});
    auto* hand = o->AddComponent<CardHand>();
    for (int i = 0; i < places; ++i) {
        GameObject* p = Make("Card" + std::to_string(i), o, {hand->spacing * float(i), 0}, kPlaceSize);
        if (widgets) p->AddComponent<Image>();
        auto* place = p->AddComponent<CardVisibility>();
        hand->hand.push_back(place);  // an empty place hides itself when it starts
    }
    return hand;
}

// Without widgets the panel is a bare component and the pointers assigned below keep whatever
// PlayerProfile gives them, so code using them has to allow for that.
PlayerProfile* MakeProfile(GameObject* parent, Vec2 pos, bool widgets) {
    GameObject* o = Make("Profile", parent, pos, {160, 80});
    auto* profile = o->AddComponent<PlayerProfile>();
    if (!widgets) return profile;
    profile->chip = Make("Chip", o, {70, 30}, {30, 30});
    profile->chip->AddComponent<Image>();
    profile->chip->SetActive(false);
    profile->glow = Make("Glow", o, {}, {170, 90});
    profile->glow->AddComponent<Image>()->color = Color(1, 1, 0.4f, 0.5f);
    profile->glow->SetActive(false);
    profile->log = Make("Log", o, {0, -50}, {200, 30})->AddComponent<Label>();
    profile->suit = Make("Suit", o, {70, -30}, {30, 30})->AddComponent<Image>();
    profile->suit->gameObject()->SetActive(false);
    profile->name = Make("Name", o, {0, 20}, {150, 30})->AddComponent<Label>();
    profile->icon = Make("Icon", o, {-55, 0}, {50, 50})->AddComponent<Image>();
    profile->state = Make("State", o, {-30, -25}, {12, 12})->AddComponent<Image>();
    profile->EmojiMessage = Make("EmojiMessage", o, {0, 70}, {60, 60});
    Make("Picture", profile->EmojiMessage, {}, {50, 50})->AddComponent<Image>();
    profile->EmojiMessage->SetActive(false);
    profile->TextMessage = Make("TextMessage", o, {0, 70}, {200, 50});
    Make("Text", profile->TextMessage, {}, {190, 40})->AddComponent<Label>();
    profile->TextMessage->SetActive(false);
    return profile;
}

}  // namespace

// The seats are not children of the root, so destroying the root alone does not take them with it;
// a caller that tears the table down has to deal with both.
SinglePlayerTable SinglePlayerTable::Build(const SinglePlayerTableOptions& options) {
    SinglePlayerTable t;
    const bool widgets = options.widgets;
    t.root = Make("SinglePlayer", nullptr, {}, {1280, 720});
    t.root->AddComponent<CardDeck>();
    t.root->AddComponent<CardDealer>();
    auto* score = t.root->AddComponent<ScoreManager>();
    // All four bots are added whatever the level of play; none is chosen here.
    t.root->AddComponent<EasyAI>();
    t.root->AddComponent<MediumAI>();
    t.root->AddComponent<HardAI>();
    t.root->AddComponent<ExpertAI>();
    // Everything is made visible and hides itself, or is hidden by the controller, when the scene starts:
    // an object hidden from its creation on would never start, and the engine keeps checking such objects
    // every frame. The controller is added last so that it starts after them.
    SinglePlayerGameManager* mgr = nullptr;
    // Collects the seats in seat order until the controller exists to take them.
    std::vector<SinglePlayer*> players;

    for (int s = 0; s < 4; ++s) {
        // Seats are top-level objects of the scene: a shallow tree is cheaper for every frame.
        GameObject* seatObj = Make("Player" + std::to_string(s), nullptr, kSeatPositions[s], {400, 150});
        auto* seat = seatObj->AddComponent<SinglePlayer>();
        seat->IsMainPlayer = s == 0;
        seat->Hand = MakeHand("Hand", seatObj, {-240, 0}, options.handPlaces, widgets);
        seat->Hand->interactable = s == 0;
        seat->Played = MakeHand("Played", seatObj, kPileOffsets[s], options.pilePlaces, widgets);
        seat->Played->spacing = 25;
        seat->Profile = MakeProfile(seatObj, {260, 0}, widgets);
        GameObject* bet = Make("FinalBet", seatObj, {260, 40}, {40, 30});
        seat->FinalBet = bet->AddComponent<Label>();
        // Only the user's places get a click listener. It captures the seat pointer by value, and
        // the loop relies on the hand having been filled above.
        if (s == 0) {
            for (auto* place : seat->Hand->hand)
                place->onClick.AddListener([seat](CardVisibility* p) { seat->OnCardSelect(p); });
        }
        players.push_back(seat);
        t.seats[size_t(s)] = seat;
    }
    // Partners sit opposite each other, so a seat's partner is always two seats away.
    score->teamA = {t.seats[0], t.seats[2]};
    score->teamB = {t.seats[1], t.seats[3]};
    if (widgets) {
        score->teamAScore = Make("RoundScore", t.root, {0, 120}, {200, 40})->AddComponent<Label>();
        score->teamAScore->gameObject()->SetActive(false);
        score->winnerText = Make("WinnerText", t.root, {0, 160}, {300, 40})->AddComponent<Label>();
    }

    // The scene's controls reach the controller through its class-wide instance.
    auto game = [] { return SinglePlayerGameManager::Instance; };
    // The bid panel: 6 .. 14, then pass ("0"), each with its crossed-out "line" mark.
    GameObject* betUI = Make("BetUI", t.root, {0, -60}, {700, 60});
    // Ten buttons 70 apart, centred on the panel: k = 0 is "6" at x -315, k = 8 is "14" at x 245,
    // and k = 9 is the pass at x 315.
    for (int k = 0; k < 10; ++k) {
        const std::string name = k < 9 ? std::to_string(6 + k) : "0";
        GameObject* b = Make(name, betUI, {-315.f + 70.f * float(k), 0}, {60, 50});
        if (widgets) b->AddComponent<Image>();
        // The controller does not exist yet at this point, so the listener looks it up at each
        // click and ignores the click if there is none. It passes the button object itself, not a
        // number, which leaves the object's name as the mark of which bid was pressed.
        b->AddComponent<Button>()->onClick.AddListener([game, b] {
            if (auto* m = game()) m->OnBetSelect(b);
        });
        GameObject* line = Make("line", b, {}, {60, 4});
        if (widgets) line->AddComponent<Image>()->color = Color(0.8f, 0, 0, 1);
    }

    GameObject* suitUI = Make("SuitSelection", t.root, {0, -60}, {400, 100});
    // The position in this list is the index sent to OnSuitSelect, so reordering the names changes
    // what each button selects.
    static const char* kSuitNames[] = {"Heart", "Diamond", "Spade", "Club"};
    for (int i = 0; i < 4; ++i) {
        GameObject* b = Make(kSuitNames[i], suitUI, {-150.f + 100.f * float(i), 0}, {80, 80});
        if (widgets) b->AddComponent<Image>();
        b->AddComponent<Button>()->onClick.AddListener([game, i] {
            if (auto* m = game()) m->OnSuitSelect(i);
        });
    }

    GameObject* play = Make("PlayButton", t.root, {0, 0}, {200, 70});
    if (widgets) play->AddComponent<Image>();
    play->AddComponent<Button>()->onClick.AddListener([game] {
        if (auto* m = game()) m->OnPlayPressed();
    });
    GameObject* chip = Make("ChipObject", t.root, {0, 40}, {40, 40});
    if (widgets) chip->AddComponent<Image>();
    GameObject* suit = Make("SuitObject", t.root, {0, 0}, {60, 60});
    // Unlike the chip's, this image is added even without widgets.
    suit->AddComponent<Image>();

    mgr = t.root->AddComponent<SinglePlayerGameManager>();
    t.manager = mgr;
    // Adding the component comes first and the pointers follow, so this hand-over must be complete
    // before the controller's Start runs.
    mgr->Players = players;
    mgr->BetUI = betUI;
    mgr->SuitSelectionUi = suitUI;
    mgr->PlayButton = play;
    mgr->ChipObject = chip;
    mgr->SuitObject = suit;
    return t;
}

}  // namespace rv
