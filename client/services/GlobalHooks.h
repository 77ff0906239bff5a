// Calls from the services layer up to the layers built on it (online play, screens), one small interface per
// concern. Services may not include those layers, so the upper layer installs its implementation on the
// object that makes the calls (a Hook slot of Global or NetworkHelper) when it creates it; until then the
// interface's defaults do nothing or answer "no". Sound and the online state are the core's interfaces
// (core/Hooks.h). Main thread only.
//
// Who implements what:
//   screens: SessionScreens (sign-in screen, main menu warning, the invitation poller),
//            ConnectionBanner, ProfileEvents (waiting table, reward flag, social picture), sound
//   online:  TableLookups, RealtimeHooks, OnlineState
//   services: AchievementHooks (AchievementsAPI, which the screens create and install)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

class ProfileInfo;
using ProfilePtr = std::shared_ptr<ProfileInfo>;

// What the screens do around a session.
class SessionScreens {
public:
    virtual ~SessionScreens() = default;
    // The sign-in screen (after a sign-out).
    virtual void ShowLoginUI() {}
    // The main menu's warning flag is cleared by a sign-out.
    virtual void ClearMainMenuWarning() {}
    // The friend-invitation poller (every 3 s outside the online game).
    virtual void StartInvitationPoller() {}
    virtual void StopInvitationPoller() {}
};

// The connection banner: a keep-alive request went out, an answer came back.
class ConnectionBanner {
public:
    virtual ~ConnectionBanner() = default;
    virtual void HittingAPI() {}
    virtual void GotAPIResponse() {}
};

class ProfileEvents {
public:
    virtual ~ProfileEvents() = default;
    // The waiting table counts finished profile fetches.
    virtual void CallReturnFunc() {}
    // The gold-card reward period flag of the own profile.
    virtual void SetGoldCardRewardActive(bool active) { (void)active; }
    // The picture of this run's social-network sign-in, if it holds one.
    virtual SpritePtr SocialSignInPicture() { return nullptr; }
};

class AchievementHooks {
public:
    virtual ~AchievementHooks() = default;
    // Loads a user's achievement levels and counts.
    virtual void LoadAchievements(const ProfilePtr& profile) { (void)profile; }
    // Turns achievement counts into levels (popups and upload for the own profile).
    virtual void CheckForCompletedAchievements(const std::vector<int>& counts, const ProfilePtr& profile) {
        (void)counts, (void)profile;
    }
};

class TableLookups {
public:
    virtual ~TableLookups() = default;
    // The profiles of the selected table's seats, in seat-list order (none for an empty seat); empty when no
    // table is selected.
    virtual std::vector<ProfilePtr> SeatProfiles() { return {}; }
};

class RealtimeHooks {
public:
    virtual ~RealtimeHooks() = default;
    // Asks the realtime service to join its lobby (when Global starts).
    virtual void JoinRealtimeLobby() {}
    // Resets the table locally (after a long pause).
    virtual void LeaveRoomLocally() {}
    // Destroys the realtime connection component, if it exists.
    virtual void DestroyRealtimeConnection() {}
};

}  // namespace rv
