/*
 * Clears the callback slots through which services reach the upper layers.
 */
#include "services/ServiceHooks.h"

namespace rv {

// An emptied std::function also releases what its callback captured. A slot added to the struct
// needs its line here, or it outlives the reset.
void ServiceHooks::Reset() {
    ButtonClick = {};
    ShowLoginUI = {};
    ClearMainMenuWarning = {};
    StartInvitationPoller = {};
    StopInvitationPoller = {};
    NoNetworkHittingAPI = {};
    NoNetworkGotAPIResponse = {};
    CallReturnFunc = {};
    SetGoldCardRewardActive = {};
    JoinRealtimeLobby = {};
    IsOnlineGameRunning = {};
    SelectedRoomId = {};
    SeatProfiles = {};
    LeaveRoomLocally = {};
    DestroyRealtimeConnection = {};
    SocialSignInPicture = {};
    LoadAchievements = {};
    CheckForCompletedAchievements = {};
    IsUserInBlackList = {};
}

}  // namespace rv
