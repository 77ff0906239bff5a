/*
 * Builds the offline table from templates and wires it together in code. BuildSinglePlayerScene
 * makes sure that types, art, sound and language are there, instantiates the table, puts the
 * engines and the game manager on one object, creates four seats with their card places and
 * panels, and finally connects the HUD's labels and buttons to the manager and the score. The
 * order matters: teams need the finished seats, and the HUD parts need the manager. Template
 * objects are looked up by name through Need, so a renamed one stops the build with an exception.
 */
#include "screens/table/SinglePlayerScene.h"

#include <nlohmann/json.hpp>
#include <string>

#include "core/CardDealer.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/PlayerProfile.h"
#include "core/ScoreManager.h"
#include "platform/Application.h"
#include "platform/Backend.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/GameOverResultsUI.h"
#include "screens/GameScenes.h"
#include "screens/LocalizationUI.h"
#include "screens/ScoreDropdownUI.h"
#include "screens/ScreensHooks.h"
#include "screens/SinglePlayerHudUI.h"
#include "screens/art/CardArt.h"
#include "screens/audio/SoundController.h"
#include "screens/table/DealPointsStrip.h"
#include "screens/table/TableBehaviours.h"
#include "screens/table/TrickWinnerMark.h"
#include "services/Global.h"
#include "singleplayer/EasyAI.h"
#include "singleplayer/ExpertAI.h"
#include "singleplayer/HardAI.h"
#include "singleplayer/MediumAI.h"
#include "singleplayer/SinglePlayer.h"
#include "singleplayer/SinglePlayerGameManager.h"

namespace rv {

namespace {

// The places of a hand or pile are created once, up front, and only switched on and off, so these
// counts limit how many cards each can show.
constexpr int kHandPlaces = 9;
constexpr int kPilePlaces = 9;
// Width and height of a card place. Neighbours lie one `spacing` apart, so a hand with a spacing
// below 110 shows its cards overlapping.
constexpr Vec2 kPlaceSize{110, 154};

// Every build of the scene comes through here, hence the flag. RegisterLocalizationComponents is
// also called by the menu's registration and therefore has to bear being called twice.
void RegisterSinglePlayerTypesOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterLocalizationComponents();
    RegisterScreen<SinglePlayerHudUI>("SinglePlayerHudUI");
    RegisterScreen<GameOverResultsUI>("GameOverResultsUI");
    Templates::RegisterComponent("ScoreDropdownUI", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<ScoreDropdownUI>();
        // The component's own default is passed as the fallback, so a template needs to name only
        // the fields it changes.
        c->maxLables = f.GetInt("maxLables", c->maxLables);
        c->sizeIncrement = f.GetFloat("sizeIncrement", c->sizeIncrement);
        c->dropDownSpeed = f.GetFloat("dropDownSpeed", c->dropDownSpeed);
        c->closeDropDownSpeed = f.GetFloat("closeDropDownSpeed", c->closeDropDownSpeed);
        return c;
    });
    Templates::RegisterComponent("RoundScoresUIManager",
                                 [](GameObject* o, const TemplateFields&) -> Component* {
                                     return o->AddComponent<RoundScoresUIManager>();
                                 });
    Templates::RegisterComponent("CardHand", [](GameObject* o, const TemplateFields& f) -> Component* {
        auto* c = o->AddComponent<CardHand>();
        c->spacing = f.GetFloat("spacing", c->spacing);
        return c;
    });
    RegisterTableBehaviours();
}

// Throws instead of returning null, so a template that lacks a part fails while the scene is
// built, with the part's name, and not later in the middle of a game.
GameObject* Need(GameObject* root, const std::string& name) {
    GameObject* o = FindNamed(root, name);
    if (!o) throw TemplateError("the offline table has no object '" + name + "'");
    return o;
}

// Fills a hand or pile with its card places, side by side from the hand's pivot.
void MakePlaces(CardHand* hand, int count, bool withEffect) {
    GameObject* h = hand->gameObject();
    for (int i = 0; i < count; ++i) {
        GameObject* p = GameObject::Create("Card" + std::to_string(i), h);
        // Both anchors sit on the hand's pivot, so the position below is an offset from that
        // point: with a spacing of 60, place 3 lies at x = 180.
        p->rect().anchorMin = p->rect().anchorMax = h->rect().pivot;
        p->rect().sizeDelta = kPlaceSize;
        p->rect().anchoredPosition = {hand->spacing * float(i), 0};
        p->AddComponent<Image>()->preserveAspect = false;
        auto* place = p->AddComponent<CardVisibility>();
        if (withEffect) {
            // The highlight around a card that the table shows face up for a reason (surplus trumps).
            GameObject* e = GameObject::Create("Effect", p);
            // Anchored to all four corners of the card, the frame takes the card's size plus
            // sizeDelta: 110 + 14 by 154 + 14, which is 124 by 168.
            e->rect().anchorMin = {0, 0};
            e->rect().anchorMax = {1, 1};
            e->rect().sizeDelta = {14, 14};
            auto* img = e->AddComponent<Image>();
            img->color = Color{0.98f, 0.8f, 0.3f, 1};
            img->outline = 5;
            img->cornerRadius = 14;
            // The frame covers the card, so it must let taps through to the place beneath it.
            img->raycastTarget = false;
            e->SetActive(false);
            place->effect = e;
        }
        // Pushed in order, so the index in `hand` is also the position from the pivot. The place
        // stays hidden until it is given something to show.
        hand->hand.push_back(place);
        p->SetActive(false);
    }
}

// The template supplies the looks only; the PlayerProfile is added here and its fields are pointed
// at the panel's named parts. "FinalBet" is left to the caller, since it belongs to the seat.
PlayerProfile* MakePanel(GameObject* slot) {
    GameObject* o = Templates::Instantiate("SeatPanel", slot);
    auto* profile = o->AddComponent<PlayerProfile>();
    profile->chip = Need(o, "Chip");
    profile->glow = Need(o, "Glow");
    profile->log = Need(o, "Log")->GetComponent<Label>();
    profile->suit = Need(o, "Suit")->GetComponent<Image>();
    profile->name = Need(o, "Name")->GetComponent<Label>();
    profile->icon = Need(o, "Icon")->GetComponent<Image>();
    profile->state = Need(o, "State")->GetComponent<Image>();
    profile->EmojiMessage = Need(o, "EmojiMessage");
    profile->TextMessage = Need(o, "TextMessage");
    profile->EmojiMessage->AddComponent<PopIn>();
    profile->TextMessage->AddComponent<PopIn>();
    return profile;
}

}  // namespace

void EnsureTableServices() {
    RegisterSinglePlayerTypesOnce();
    art::RegisterArt();
    SoundController::Create();
    // Started straight into the table (ruvak --scene SinglePlayer), nothing has loaded a language yet.
    if (Global::LanguageData.empty()) {
        // The stored settings are read first, in time for the LoadLanguage call that takes the
        // current language from Global.
        Global::ReadStoredSettings();
        Global::LoadLanguage(Global::CurrentLanguage);
    }
}

void LoadMenuScene() {
    Application& app = Application::Get();
    // An application that has not registered the menu scene gets the start scene instead.
    app.LoadScene(app.HasScene("UIs") ? "UIs" : "Start");
}

void BuildSinglePlayerScene() {
    EnsureTableServices();
    // The table art is prepared only when there is a window to draw in; a run without a backend or
    // window skips it.
    if (Backend* backend = Application::Get().backend(); backend && backend->HasWindow())
        art::PrepareTableArt();
    GameObject* ui = CreateUIRoot();
    GameObject* table = Templates::Instantiate("SinglePlayerTable", ui);

    // The controller and the table's engines live on one object of the scene.
    GameObject* game = GameObject::Create("SinglePlayerGame");
    auto* deck = game->AddComponent<CardDeck>();
    auto* dealer = game->AddComponent<CardDealer>();
    auto* score = game->AddComponent<ScoreManager>();
    game->AddComponent<EasyAI>();
    game->AddComponent<MediumAI>();
    game->AddComponent<HardAI>();
    // At the table a decision never keeps the player waiting longer than this, whatever the machine.
    game->AddComponent<ExpertAI>()->settings.timeLimitMs = 50;
    auto* mgr = game->AddComponent<SinglePlayerGameManager>();
    // The same hooks object serves the engines, the manager and, in the loop below, each seat.
    ScreensHooks& hooks = ScreensHooks::Get();
    hooks.InstallOn(deck);
    hooks.InstallOn(dealer);
    hooks.InstallOn(score);
    hooks.InstallOn(mgr);

    // Seat 0 is the main player, and only its hand reacts to taps. The numbers are part of the
    // template's object names, such as "Seat2Hand".
    for (int s = 0; s < 4; ++s) {
        const std::string n = std::to_string(s);
        GameObject* seatObj = GameObject::Create("Player" + n, table);
        auto* seat = seatObj->AddComponent<SinglePlayer>();
        seat->IsMainPlayer = s == 0;
        seat->Hand = Need(table, "Seat" + n + "Hand")->GetComponent<CardHand>();
        seat->Hand->interactable = s == 0;
        // The places must exist before the listeners further down are attached, because that loop
        // runs over seat->Hand->hand.
        MakePlaces(seat->Hand, kHandPlaces, false);
        seat->Played = Need(table, "Seat" + n + "Played")->GetComponent<CardHand>();
        MakePlaces(seat->Played, kPilePlaces, true);
        seat->Profile = MakePanel(Need(table, "Seat" + n + "Panel"));
        // Searched inside the panel, not the whole table, so each seat finds its own label;
        // MakePanel must therefore have run.
        seat->FinalBetContainer = Need(seat->Profile->gameObject(), "FinalBet");
        seat->FinalBet = seat->FinalBetContainer->GetComponent<Label>();
        hooks.InstallOn(seat);
        if (s == 0) {
            for (auto* place : seat->Hand->hand)
                place->onClick.AddListener([seat](CardVisibility* p) { seat->OnCardSelect(p); });
        }
        // A tap on a seat panel opens that player's profile.
        PlayerProfile* profile = seat->Profile;
        auto* tap = Need(profile->gameObject(), "Back")->AddComponent<Button>();
        // Profile and seat number are captured by value, since both variables end with this pass
        // of the loop while the listener stays.
        tap->onClick.AddListener([profile, s] {
            if (s == 0)
                profile->ShowUserProfile();
            else
                profile->ShowOpponentProfile();
        });
        mgr->Players.push_back(seat);
    }
    // Partners sit opposite each other: seats 0 and 2 against 1 and 3. The indexes rely on the
    // loop having pushed the seats in order.
    score->teamA = {mgr->Players[0], mgr->Players[2]};
    score->teamB = {mgr->Players[1], mgr->Players[3]};

    SinglePlayerHudUI* hud = SinglePlayerHudUI::ShowUI();
    GameObject* h = hud->gameObject();
    score->teamAScore = Need(h, "DealScore")->GetComponent<Label>();
    score->winnerText = Need(h, "WinnerText")->GetComponent<Label>();
    mgr->BetUI = Need(h, "BetUI");
    mgr->SuitSelectionUi = Need(h, "SuitSelectionUi");
    mgr->PlayButton = Need(h, "PlayButton");
    // Both HUD parts come from the template without a controller. The points strip stays hidden
    // until it has one.
    Need(h, "TrickWinner")->GetComponent<TrickWinnerMark>()->controller = mgr;
    Need(h, "DealPoints")->GetComponent<DealPointsStrip>()->controller = mgr;
    mgr->ChipObject = Need(table, "ChipObject");
    // Besides showing the trump, this object's active state tells DealPointsStrip whether trick
    // play is on.
    mgr->SuitObject = Need(table, "SuitObject");
    // The suit number is the index, so SuitImages and SuitSpriteName must keep the same order.
    for (int s = 0; s < 4; ++s)
        mgr->SuitImages[size_t(s)] = Resources::GetSprite(art::SuitSpriteName(s));
}

void RegisterSinglePlayerScene(Application& app) {
    // Only the builder is stored; component types and art are registered when the scene is first
    // built.
    app.RegisterScene("SinglePlayer", BuildSinglePlayerScene);
}

}  // namespace rv
