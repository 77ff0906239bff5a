/*
 * Validates a base server address and rebuilds the endpoint fields from it in one pass, so that
 * they stay on the same server. A static object first fills the fields with the default address;
 * Configure then picks the address to use and routes it through SetServerAddress, which is where
 * the fields get their values. The fields are finished strings, not views of ServerAddress, so
 * assigning ServerAddress alone would leave them pointing at the previous server. IsOwnServer
 * compares a URL with the current base.
 */
#include "services/ApiList.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/http/Http.h"

namespace rv {

namespace {

bool ValidAddress(const std::string& a) {
    auto starts = [&](const char* p) { return a.rfind(p, 0) == 0 && a.size() > std::string(p).size(); };
    if (!starts("http://") && !starts("https://")) return false;
    // One base address: no query, fragment, user info or white space that would change what the paths mean.
    return a.find_first_of("?#@ \t\r\n") == std::string::npos;
}

// Built once so that the fields hold the default server before anything configures one.
struct DefaultInit {
    // The string fields are defined in the header included above, so they are already constructed
    // when this constructor assigns to them during static initialisation.
    DefaultInit() { ApiList::SetServerAddress(ApiList::DefaultServerAddress); }
};
const DefaultInit defaultInit;

}  // namespace

bool ApiList::IsValidAddress(const std::string& address) {
    std::string a = address;
    while (!a.empty() && a.back() == '/')
        a.pop_back();
    return ValidAddress(a);
}

bool ApiList::SetServerAddress(const std::string& address) {
    std::string a = address;
    while (!a.empty() && a.back() == '/')
        a.pop_back();
    // The check comes before the first assignment, so a refused address leaves the previous server
    // and its endpoints intact.
    if (!ValidAddress(a)) return false;
    const std::string& s = ServerAddress = a;
    // Each successful call puts the page back to the server's own, so a separately configured page
    // has to be applied afterwards, as Configure does.
    PrivacyPolicy = s + "/privacy";

    GetSettings = s + "/v2/settings";
    CheckSignIn = s + "/ApisList/checkSingIn";
    SignIn = s + "/ApisList/signIn";
    SignUp = s + "/ApisList/signUp";
    CheckUsername = s + "/v2/users";
    ForgotPassword = s + "/ApisList/forgotPassword";
    TransferOldAccount = s + "/ApisList/transferAccount";
    PostCheckFbRegister = s + "/ApisList/checkdevice";
    PostFbInfo = s + "/ApisList/fbRegister";
    GetAppleUserSignIn = s + "/v2/sign_in/apple";
    LogOut = s + "/ApisList/logOut";
    GetProfile = s + "/v2/users/";
    GetOpponentInfo = s + "/v2/users/";
    PostProfile = s + "/ApisList/updateProfile";
    UpdateLastSeen = s + "/ApisList/lastSeen";
    SaveFinalScore = s + "/ApisList/SaveFinalScore";
    GetUser = s + "/v2/users";
    AddGoldCard = s + "/v2/collectibles/add";
    PostAnalyticsEvents = s + "/v2/analytics/events";
    GetAchievements = s + "/ApisList/getAchievements";
    PostAchievements = s + "/ApisList/setBadges";
    GetAchievementValues = s + "/ApisList/GetAchievementValues";
    SetHomeRunValue = s + "/ApisList/SetHomeRunValue";
    SetForcerValue = s + "/ApisList/SetForcerValue";
    GetFriendList = s + "/v2/users/";
    AddFriend = s + "/ApisList/addFriend";
    RemoveFriend = s + "/ApisList/removeFriend";
    ReportUser = s + "/v2/reports";
    PostQuickJoin = s + "/Challenge/quickJoin";
    PostQuickJoinConfirmation = s + "/Challenge/quickJoinIdleRoom";
    GetRoomStatus2 = s + "/v2/rooms/";
    SetPhotonId = s + "/Challenge/setPhotonId";
    LeaveRoom = s + "/ApisList/leaveGame";
    PlayerStartsGame = s + "/v2/users/start_game";
    PlayerEndsGame = s + "/v2/users/end_game";
    SaveGamePlayData = s + "/Challenge/SaveGamePlayData";
    FetchGamePlayData = s + "/Challenge/FetchGamePlayData";
    GetUserRoom = s + "/v2/users/";
    SaveChatHistory = s + "/ApisList/saveChatHistory";
    PostCreateRoom = s + "/v2/rooms/";
    GetRoomList = s + "/ApisList/getRoomSearch";
    GetRoomStatus = s + "/Challenge/getRoomStatus";
    JoinRoomSlot = s + "/ApisList/roomjoinaftersearch";
    CreateRoomSlot = s + "/v2/rooms/";
    FetchInvitation = s + "/Challenge/fetchInbox";
    InviteResponse = s + "/ApisList/InviteResponse";
    SearchUsers = s + "/v2/users/";
    SaveRoundScore = s + "/ApisList/saveRoundScore";
    HighScores = s + "/v2/highscores";
    TopTenScores = s + "/ApisList/TopTenScores";
    PostSettings = s + "/ApisList/updateSetting";
    return true;
}

// Tries the override, then the stored address, then the default, and stops at the first one that
// SetServerAddress accepts. Without an Application instance there are no preferences, so only the
// override and the default take part.
void ApiList::Configure(const std::string& override) {
    Prefs* prefs = Application::instance ? &Application::instance->prefs() : nullptr;
    bool set = false;
    if (!override.empty()) {
        set = SetServerAddress(override);
        if (!set)
            Log::Errorf("[ApiList] the server address '", override, "' is not an http or https address");
    }
    // Also reached when an override was given but refused, so a mistyped override falls back to
    // the stored address before the default.
    if (!set && prefs) {
        std::string stored = prefs->GetString(ServerAddressKey);
        if (!stored.empty()) {
            set = SetServerAddress(stored);
            if (!set) Log::Errorf("[ApiList] the stored server address '", stored, "' is not usable");
        }
    }
    if (!set) SetServerAddress(DefaultServerAddress);
    // Must follow the address choice, because SetServerAddress overwrites PrivacyPolicy. The page
    // passes the same test as a server address, so one with a query or fragment is logged and not
    // used; its trailing slashes are kept.
    if (prefs) {
        std::string page = prefs->GetString(PrivacyPolicyKey);
        if (!page.empty() && ValidAddress(page))
            PrivacyPolicy = page;
        else if (!page.empty())
            Log::Errorf("[ApiList] the stored privacy-policy address '", page, "' is not usable");
    }
}

// A matching prefix is not enough: the URL must end there or go on with "/" or "?". The match is
// character by character, so another spelling of the same host does not count.
bool ApiList::IsOwnServer(const std::string& url) {
    if (url.size() < ServerAddress.size() || url.compare(0, ServerAddress.size(), ServerAddress) != 0)
        return false;
    // "http://host:80" must not match "http://host:8080/...".
    return url.size() == ServerAddress.size() || url[ServerAddress.size()] == '/' ||
           url[ServerAddress.size()] == '?';
}

// Built from ServerAddress at call time, unlike the fields; the id goes into the path without
// encoding.
std::string ApiList::DeleteUser(const std::string& userId) {
    return ServerAddress + "/v2/users/" + userId;
}

std::string ApiList::SetAppleUserNameBeforeSignIn(const std::string& location) {
    return ServerAddress + location;
}

std::string ApiList::Query(const std::string& value) {
    return UrlEncode(value);
}

}  // namespace rv
