// The win animation of a gold card (screen resource "GoldCardCongratulations", a panel of the online game
// scene): while it is active it listens to the dealer's gold-card event; on a win two sparkle effects play
// and the card's gold face fades in, stays, and fades out. The scene creates it after its card dealer.
// Main thread only.
#pragma once

#include <string>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class CanvasGroup;
class Image;
class Sparkles;

class GoldCardCongratulations : public ScreenBase {
public:
    static constexpr const char* Resource = "GoldCardCongratulations";
    static constexpr double kFadeSpeed = 2;  // opacity per second
    static constexpr double kShow = 2;
    static constexpr double kAfterEffects = 1;

    // Builds the panel under `parent` (the game scene's "UIRoot").
    static GoldCardCongratulations* Place(GameObject* parent);

    Sparkles* MainParticle = nullptr;
    Sparkles* BackParticle = nullptr;
    Image* currentCard = nullptr;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // A win of the card named `cardName`.
    void Show(const std::string& cardName);
    GameObject* cardPanel() const { return panel_; }

private:
    Task Play(std::string cardName);
    GameObject* panel_ = nullptr;
    CanvasGroup* group_ = nullptr;
    int listener_ = 0;
    TaskHandle playing_;
};

}  // namespace rv
