// Answers the services' calls up to the screens and the online layer with the test's own functions (none
// set: the defaults), installed on the Global and NetworkHelper objects a test builds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/Global.h"
#include "services/GlobalHooks.h"
#include "services/NetworkHelper.h"

namespace rv::test {

// Implements the hook interfaces through which the services call up to the rest of the game and
// passes each call to a function that the test may set. A function left unset makes its call do
// nothing, or answer with false, an empty string or an empty list. InstallOn puts the same object
// into Global's eight hook slots or into NetworkHelper's session slot, so a test watches them in
// one place.
struct ServiceProbe : SoundHooks,
                      SessionScreens,
                      ConnectionBanner,
                      ProfileEvents,
                      AchievementHooks,
                      TableLookups,
                      RealtimeHooks,
                      OnlineState {
    // A test may set these before or after InstallOn, since each is looked up when its call comes
    // in.
    std::function<void()> onButtonClick, onShowLoginUI, onClearMainMenuWarning, onStartInvitationPoller,
        onStopInvitationPoller, onHittingAPI, onGotAPIResponse, onCallReturnFunc, onLeaveRoomLocally,
        onDestroyRealtimeConnection, onJoinRealtimeLobby;
    std::function<void(bool)> onSetGoldCardRewardActive;
    std::function<bool()> isOnlineGameRunning;
    std::function<std::string()> selectedRoomId;
    std::function<std::vector<ProfilePtr>()> seatProfiles;
    std::function<void(const std::vector<int>&, const ProfilePtr&)> onCheckForCompletedAchievements;

    void PlayButtonClick() override { Call(onButtonClick); }
    void ShowLoginUI() override { Call(onShowLoginUI); }
    void ClearMainMenuWarning() override { Call(onClearMainMenuWarning); }
    void StartInvitationPoller() override { Call(onStartInvitationPoller); }
    void StopInvitationPoller() override { Call(onStopInvitationPoller); }
    void HittingAPI() override { Call(onHittingAPI); }
    void GotAPIResponse() override { Call(onGotAPIResponse); }
    void CallReturnFunc() override { Call(onCallReturnFunc); }
    void SetGoldCardRewardActive(bool on) override {
        if (onSetGoldCardRewardActive) onSetGoldCardRewardActive(on);
    }
    void CheckForCompletedAchievements(const std::vector<int>& counts, const ProfilePtr& p) override {
        if (onCheckForCompletedAchievements) onCheckForCompletedAchievements(counts, p);
    }
    std::vector<ProfilePtr> SeatProfiles() override {
        return seatProfiles ? seatProfiles() : std::vector<ProfilePtr>{};
    }
    void JoinRealtimeLobby() override { Call(onJoinRealtimeLobby); }
    void LeaveRoomLocally() override { Call(onLeaveRoomLocally); }
    void DestroyRealtimeConnection() override { Call(onDestroyRealtimeConnection); }
    // When the function is unset, the left side of && is false and nothing is called.
    bool HasOnlineController() override { return isOnlineGameRunning && isOnlineGameRunning(); }
    std::string SelectedRoomId() override { return selectedRoomId ? selectedRoomId() : std::string(); }

    // Works on the given object only, so a Global that a test builds anew needs its own call.
    void InstallOn(Global* g) {
        g->sound.Install(this);
        g->session.Install(this);
        g->banner.Install(this);
        g->profileEvents.Install(this);
        g->achievements.Install(this);
        g->lookups.Install(this);
        g->realtime.Install(this);
        g->online.Install(this);
    }
    // Session calls of NetworkHelper reach the same functions as those of Global when the probe is
    // installed on both.
    void InstallOn(NetworkHelper* h) { h->session.Install(this); }

private:
    // Calling an empty std::function throws std::bad_function_call, so an unset one is skipped.
    static void Call(const std::function<void()>& f) {
        if (f) f();
    }
};

}  // namespace rv::test
