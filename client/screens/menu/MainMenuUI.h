// The main menu (screen resource "MainMenu"): the hub of the menu scene. From it the user starts an offline
// game, enters the online lobby, quick-joins a table, and opens the profile, statistics, achievements, gold
// cards, settings and sign-out. Main thread only.
#pragma once

#include <string>

#include "platform/ui/Screen.h"

namespace rv {

class Label;

class MainMenuUI : public Screen<MainMenuUI> {
public:
    static constexpr const char* Resource = "MainMenu";
    MainMenuUI() { registersForBack = true; }

    // Set while the menu has a warning to give; a sign-out clears it.
    static inline bool IsShowWarning = false;

    Label* version = nullptr;

    // Shows the menu; the first time ever (the stored "firstTime" is 0) it opens the tutorial over it.
    static MainMenuUI* ShowUI();
    // The return action of screens opened from the menu: the menu again.
    static void CallBackFun();
    // After a successful sign-out: the session cleared, the sign-in screen, the menu closed.
    static void LogOutSuccess();
    // Closes the sign-in screen and the screens that lie over it.
    static void CloseSignInScreens();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void EnterLobby();
    void ShowLobby();
    void StartSinglePlayer();
};

}  // namespace rv
