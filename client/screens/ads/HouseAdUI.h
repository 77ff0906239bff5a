// The house ad on screen (screen resource "HouseAd"): the game's table in motion (HouseAdFilm), a countdown
// to the reward and its bar, and the close button. Closing before the end earns nothing; at the end the
// reward is earned and the button says so. The back key closes it like the button. Main thread only.
#pragma once

#include <vector>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Image;
class Label;

// The sequence itself: cards dealt from the middle of a table to four seats, a trick played into the
// middle with the gold card among it and taken by the user's seat, again and again. Drawn from the time
// it is given, so a paused ad stands still.
class HouseAdFilm : public Component {
public:
    static constexpr double kCycle = 10;
    void Awake() override;
    void SetTime(double seconds);
    double time() const { return time_; }

private:
    GameObject* MakeCard(const std::string& name, const std::string& sprite);
    std::vector<GameObject*> dealt_;
    std::vector<GameObject*> trick_;
    GameObject* goldGlow_ = nullptr;
    Label* caption_ = nullptr;
    double time_ = -1;
};

class HouseAdUI : public Screen<HouseAdUI> {
public:
    static constexpr const char* Resource = "HouseAd";
    HouseAdUI() { registersForBack = true; }

    // Whether the scene has a place for it.
    static bool CanShow();
    static HouseAdUI* ShowUI();

    Label* countdownText = nullptr;
    Label* noteText = nullptr;
    Label* closeLabel = nullptr;
    Image* progressBar = nullptr;
    HouseAdFilm* film = nullptr;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override { Close(); }

    double elapsed() const { return elapsed_; }
    bool watched() const { return watched_; }

private:
    Task Run();
    void ShowProgress();
    double elapsed_ = 0;
    bool watched_ = false;
    bool reportedClose_ = false;
};

void RegisterHouseAd();

}  // namespace rv
