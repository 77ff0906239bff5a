// The gold-card collection (screen resource "GoldCard"): the 52 gold faces in four rows, lit for the cards
// the user owns with a count badge from two on, the reward period's bar, and the offer to start a period
// with a rewarded video. Opened from the main menu. Main thread only.
#pragma once

#include <vector>

#include "core/ProfileInfo.h"
#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Image;

// The marker on each tile of the collection; it has no behaviour.
class InitGoldenCards : public Component {};

class GoldCardsUI : public Screen<GoldCardsUI> {
public:
    static constexpr const char* Resource = "GoldCard";
    static inline GoldCardsUI*& Instance = Screen<GoldCardsUI>::instance;
    // Whether a reward period is active, as the server last said (or a period start set it); cleared when
    // the period's end has passed.
    static inline bool IsRewardActive = false;

    GoldCardsUI() { registersForBack = true; }

    GameObject* AcceptWindow = nullptr;
    Image* progressBar = nullptr;
    GameObject* parentHearts = nullptr;
    GameObject* parentDiamond = nullptr;
    GameObject* parentClubs = nullptr;
    GameObject* parentSpades = nullptr;
    std::vector<GoldCard> goldCards;
    std::vector<GameObject*> listCards;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Back(); }

    // The timer: the offer when no period runs, else the bar at the part of the period left.
    void UpdateProgressBar();
    // Starts a reward period; the bar follows once the server has answered.
    void ActivateGCC();
    // Whether the collection has been filled from the server.
    bool loaded() const { return loaded_; }

private:
    Task Load();
    void Back();
    GameObject* activeNote_ = nullptr;
    int videoListener_ = 0;
    bool loaded_ = false;
};

void RegisterGoldCardScreens();

}  // namespace rv
