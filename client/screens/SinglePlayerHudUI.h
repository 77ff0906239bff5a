// The offline table's screen: the leave button and its warning, the sound switch, the score panel, the
// choice of the opponents' strength with the Play button, and the bid and trump panels that the offline
// game controller shows and hides. Main thread only.
#pragma once

#include <array>
#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class SinglePlayerHudUI : public Screen<SinglePlayerHudUI> {
public:
    static constexpr const char* Resource = "SinglePlayerHud";

    SinglePlayerHudUI() { registersForBack = true; }
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnButtonPressed(const std::string& name) override;
    void OnBackButtonPressed() override;

    // Restarts the invitation poller and goes back to the menus.
    static void LeaveGame();
    // The strength chosen before the first deal (0 easy, 1 medium, 2 hard).
    int botType() const { return botType_; }

private:
    void OpenLeaveWarning();
    void ShowBotType();
    void ShowSoundSwitch();
    void FollowLanguage();
    void ShowPlayHint();
    void DimEarlierTricks();
    int botType_ = 1;
    GameObject* playHint_ = nullptr;
    GameObject* soundOff_ = nullptr;
    std::array<GameObject*, 4> levelMarks_{};  // the "Selected" marks of the four strength buttons
    std::string appliedLanguage_;
};

}  // namespace rv
