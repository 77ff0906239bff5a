// The game server's address and the address of every endpoint the client calls. Main thread only.
//
// Each field is ServerAddress followed directly by the endpoint's path. Fields whose path ends in "/" are
// completed by appending an identifier (used as it is: ids are numeric); the others are used as they are or
// get a suffix that begins with "/" or "?". Every value placed in a query string goes through Query().
#pragma once

#include <string>

namespace rv {

class ApiList {
public:
    // The local server that the play command starts when no other server is configured.
    static constexpr const char* DefaultServerAddress = "http://127.0.0.1:8080";
    // The stored-preference keys that hold a chosen server address and privacy-policy page.
    static constexpr const char* ServerAddressKey = "ServerAddress";
    static constexpr const char* PrivacyPolicyKey = "PrivacyPolicy";

    // The base URL, without a trailing slash.
    static inline std::string ServerAddress;
    // The privacy-policy page (opened in the browser, not a REST endpoint): the stored preference when it
    // holds an http(s) address, else ServerAddress + "/privacy".
    static inline std::string PrivacyPolicy;

    static inline std::string GetSettings;
    static inline std::string CheckSignIn;
    static inline std::string SignIn;
    static inline std::string SignUp;
    static inline std::string CheckUsername;
    static inline std::string ForgotPassword;
    static inline std::string TransferOldAccount;
    static inline std::string PostCheckFbRegister;
    static inline std::string PostFbInfo;
    static inline std::string GetAppleUserSignIn;
    static inline std::string LogOut;
    static inline std::string GetProfile;
    static inline std::string GetOpponentInfo;
    static inline std::string PostProfile;
    static inline std::string UpdateLastSeen;
    static inline std::string SaveFinalScore;
    static inline std::string GetUser;
    static inline std::string AddGoldCard;
    static inline std::string GetAchievements;
    static inline std::string PostAchievements;
    static inline std::string GetAchievementValues;
    static inline std::string SetHomeRunValue;
    static inline std::string SetForcerValue;
    static inline std::string GetFriendList;
    static inline std::string AddFriend;
    static inline std::string RemoveFriend;
    static inline std::string ReportUser;
    static inline std::string PostQuickJoin;
    static inline std::string PostQuickJoinConfirmation;
    static inline std::string GetRoomStatus2;
    static inline std::string SetPhotonId;
    static inline std::string LeaveRoom;
    static inline std::string PlayerStartsGame;
    static inline std::string PlayerEndsGame;
    static inline std::string SaveGamePlayData;
    static inline std::string FetchGamePlayData;
    static inline std::string GetUserRoom;
    static inline std::string SaveChatHistory;
    static inline std::string PostCreateRoom;
    static inline std::string GetRoomList;
    static inline std::string GetRoomStatus;
    static inline std::string JoinRoomSlot;
    static inline std::string CreateRoomSlot;
    static inline std::string FetchInvitation;
    static inline std::string InviteResponse;
    static inline std::string SearchUsers;
    static inline std::string SaveRoundScore;
    static inline std::string HighScores;
    static inline std::string TopTenScores;
    static inline std::string PostSettings;
    // The game's analytics events, uploaded in batches (an endpoint of our own server).
    static inline std::string PostAnalyticsEvents;

    // ServerAddress + "/v2/users/" + userId.
    static std::string DeleteUser(const std::string& userId);
    // ServerAddress + location (a server-given path that begins with "/").
    static std::string SetAppleUserNameBeforeSignIn(const std::string& location);

    // Sets the server address and every endpoint from it. The address must be an http or https URL; a
    // trailing slash is dropped. False (nothing changes) for anything else.
    static bool SetServerAddress(const std::string& address);
    // Whether `address` (without its trailing slashes) can be the server address.
    static bool IsValidAddress(const std::string& address);
    // Chooses the address once at start-up: `override` (the --server flag) when given, else the stored
    // preference, else the default local server. An unusable stored value is logged and skipped. Also
    // reads the privacy-policy page.
    static void Configure(const std::string& override = {});
    // Whether `url` goes to our server (only such requests carry the session token).
    static bool IsOwnServer(const std::string& url);

    // Encodes a value for a query string: "&", "#", "+" and spaces reach the server as typed.
    static std::string Query(const std::string& value);
};

}  // namespace rv
