// Calls from the services layer up to the layers built on it (online play, screens). Services may not
// include those layers, so each call is a slot that the upper layer fills when it starts; an empty slot
// does nothing (or answers "no"). Main thread only.
//
// Who fills what:
//   screens: ButtonClick (the click sound), ShowLoginUI, ClearMainMenuWarning, StartInvitationPoller,
//            StopInvitationPoller, NoNetworkHittingAPI, NoNetworkGotAPIResponse, CallReturnFunc,
//            SetGoldCardRewardActive
//   online:  JoinRealtimeLobby, IsOnlineGameRunning, SelectedRoomId, SeatProfiles, LeaveRoomLocally,
//            DestroyRealtimeConnection
//   sign-in via the social network: SocialSignInPicture
//   services parts not built yet (achievements, blacklist): LoadAchievements, CheckForCompletedAchievements,
//            IsUserInBlackList
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/Graphic.h"

namespace rv {

class ProfileInfo;
using ProfilePtr = std::shared_ptr<ProfileInfo>;

struct ServiceHooks {
    // The button click sound; every button handler plays it first.
    static inline std::function<void()> ButtonClick;

    // The sign-in screen (after a sign-out).
    static inline std::function<void()> ShowLoginUI;
    // The main menu's warning flag is cleared by a sign-out.
    static inline std::function<void()> ClearMainMenuWarning;
    // The friend-invitation poller (every 3 s outside the online game).
    static inline std::function<void()> StartInvitationPoller;
    static inline std::function<void()> StopInvitationPoller;
    // The connection banner: a keep-alive request went out / an answer came back.
    static inline std::function<void()> NoNetworkHittingAPI;
    static inline std::function<void()> NoNetworkGotAPIResponse;
    // The waiting table counts finished profile fetches.
    static inline std::function<void()> CallReturnFunc;
    // The gold-card reward period flag of the own profile.
    static inline std::function<void(bool)> SetGoldCardRewardActive;

    // Asks the realtime service to join its lobby (when Global is created).
    static inline std::function<void()> JoinRealtimeLobby;
    // Whether the online game controller exists.
    static inline std::function<bool()> IsOnlineGameRunning;
    // The selected table's id (empty when there is none).
    static inline std::function<std::string()> SelectedRoomId;
    // The profiles of the selected table's seats, in seat-list order (none for an empty seat); empty when no
    // table is selected.
    static inline std::function<std::vector<ProfilePtr>()> SeatProfiles;
    // Resets the table locally (after a long pause).
    static inline std::function<void()> LeaveRoomLocally;
    // Destroys the realtime connection component, if it exists.
    static inline std::function<void()> DestroyRealtimeConnection;

    // The picture of this run's social-network sign-in, if it holds one.
    static inline std::function<SpritePtr()> SocialSignInPicture;

    // Loads a user's achievement levels and counts.
    static inline std::function<void(const ProfilePtr&)> LoadAchievements;
    // Turns achievement counts into levels (popups and upload for the own profile).
    static inline std::function<void(const std::vector<int>&, const ProfilePtr&)>
        CheckForCompletedAchievements;
    // Checks whether the signed-in user has blocked this user (sets its IsBlocked); awaited.
    static inline std::function<Task(ProfilePtr)> IsUserInBlackList;

    // Empties every slot (tests).
    static void Reset();
};

}  // namespace rv
