// Shared fixtures of the card game core's tests: a headless application on the virtual clock, a recorder of
// the calls up to the upper layers, cards by name and seats built from plain objects.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/BasePlayer.h"
#include "core/Card.h"
#include "core/CardDeck.h"
#include "core/CardHand.h"
#include "core/CardVisibility.h"
#include "core/Hooks.h"
#include "core/PlayerProfile.h"
#include "platform/Application.h"
#include "platform/Log.h"

namespace rv::test {

// Records what the core asks of the upper layers; answers like a signed-in client when told to.
class RecordingHooks : public TableHooks {
public:
    std::vector<std::string> sounds;
    std::vector<std::string> calls;  // everything else, as "Name(args)"
    std::vector<GoldCard> collection;
    bool online = false;
    BaseGameController::GameState onlineState = BaseGameController::GameState::StartingCardDistribution;
    bool rewardActive = false;
    int theme = 1;
    std::shared_ptr<ProfileInfo> me = std::make_shared<ProfileInfo>();

    void PlaySound(const std::string& name) override { sounds.push_back(name); }
    void PlayGoldCardReceive() override { sounds.push_back("<gold card>"); }
    void PlayChatNotificationSound() override { sounds.push_back("<chat>"); }
    std::string Text(const std::string& tid) override { return "[" + tid + "]"; }
    int CardTheme() override { return theme; }
    std::vector<GoldCard> GoldCardCollection() override { return collection; }
    bool IsRewardActive() override { return rewardActive; }
    void ShowGoldCardNotice(const std::string& text) override { calls.push_back("Notice(" + text + ")"); }
    void SaveCard(const std::string& name) override { calls.push_back("SaveCard(" + name + ")"); }
    std::shared_ptr<ProfileInfo> MyProfile() override { return me; }
    void SendChatCommand(const std::string& message, const std::string& sender) override {
        calls.push_back("Chat(" + message + "," + sender + ")");
    }
    bool HasOnlineController() override { return online; }
    BaseGameController::GameState OnlineControllerState() override { return onlineState; }
    void ScoreDropdownSetFinalScore(int a, int b) override {
        calls.push_back("Final(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    void ScoreDropdownResetUI() override { calls.push_back("ResetUI()"); }
    void ScoreDropdownAddElement(int a, int b, bool send) override {
        calls.push_back("Row(" + std::to_string(a) + "," + std::to_string(b) + "," + (send ? "1" : "0") +
                        ")");
    }
    void ResultsOpen() override { calls.push_back("ResultsOpen()"); }
    void ResultsSetPoints(int w, int r, bool online_) override {
        calls.push_back("Points(" + std::to_string(w) + "," + std::to_string(r) + "," +
                        (online_ ? "1" : "0") + ")");
    }
    void ResultsEnableScreen() override { calls.push_back("ResultsShown()"); }
    void SetHomeRunValue() override { calls.push_back("HomeRun()"); }
    void SetForcerValue() override { calls.push_back("Forcer()"); }
    void PostPlayerEndsGame(std::string userId, std::string roomId) override {
        calls.push_back("PlayerEndsGame(" + userId + "," + roomId + ")");
    }

    bool Called(const std::string& call) const {
        for (auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

// A headless application on the virtual clock, with a recorder to install on the objects a test builds.
// Diagnostic lines are off, as in the simulator.
struct CoreFixture : ::testing::Test {
    RecordingHooks hooks;
    bool diagnostics = Log::DiagnosticsEnabled();
    Application app{MakeOptions()};

    CoreFixture() { Log::SetDiagnostics(false); }
    ~CoreFixture() override { Log::SetDiagnostics(diagnostics); }

    static AppOptions MakeOptions() {
        AppOptions o;
        o.configDir = ::testing::TempDir() + "rvcore";
        return o;
    }
    // The object, with the recorder installed on it.
    template <class T>
    T* Hooked(T* object) {
        hooks.InstallOn(object);
        return object;
    }
};

// A card record by its name ("AH", "10D", "QS", "KC"); a fresh record every call.
inline CardPtr C(const std::string& name) {
    static const std::map<char, Suit> suits = {
        {'H', Suit::Heart}, {'D', Suit::Diamond}, {'S', Suit::Spade}, {'C', Suit::Club}};
    auto card = std::make_shared<Card>();
    const std::string faceText = name.substr(0, name.size() - 1);
    card->suit = suits.at(name.back());
    if (faceText == "A") {
        card->face = 1;
    } else if (faceText == "J") {
        card->face = 11;
    } else if (faceText == "Q") {
        card->face = 12;
    } else if (faceText == "K") {
        card->face = 13;
    } else {
        card->face = std::stoi(faceText);
    }
    card->color = Card::SuitToColor(card->suit);
    card->name = Card::NameFor(card->face, card->suit);
    return card;
}

inline std::vector<CardPtr> Cs(const std::vector<std::string>& names) {
    std::vector<CardPtr> cards;
    for (auto& n : names)
        cards.push_back(C(n));
    return cards;
}

inline std::vector<std::string> Names(const std::vector<CardPtr>& cards) {
    std::vector<std::string> names;
    for (auto& c : cards)
        names.push_back(c ? c->name : std::string("-"));
    return names;
}

// A card hand of `places` places under `parent`.
inline CardHand* MakeHand(GameObject* parent, const std::string& name, int places = 9) {
    GameObject* o = GameObject::Create(name, parent);
    auto* hand = o->AddComponent<CardHand>();
    for (int i = 0; i < places; ++i) {
        GameObject* p = GameObject::Create(name + "Card" + std::to_string(i), o);
        p->rect().sizeDelta = {80, 112};
        p->rect().anchoredPosition = {hand->spacing * float(i), 0};
        hand->hand.push_back(p->AddComponent<CardVisibility>());
    }
    return hand;
}

// A seat with a hand, a played pile and a panel.
template <class Seat = BasePlayer>
Seat* MakeSeat(const std::string& name, bool mainPlayer = false) {
    GameObject* o = GameObject::Create(name);
    auto* seat = o->AddComponent<Seat>();
    seat->IsMainPlayer = mainPlayer;
    seat->Hand = MakeHand(o, name + "Hand");
    seat->Hand->interactable = mainPlayer;
    seat->Played = MakeHand(o, name + "Played");
    seat->Profile = GameObject::Create(name + "Profile", o)->AddComponent<PlayerProfile>();
    return seat;
}

inline void Give(BasePlayer* seat, const std::vector<std::string>& names) {
    for (auto& n : names)
        seat->AddCardInHand(C(n));
}

}  // namespace rv::test
