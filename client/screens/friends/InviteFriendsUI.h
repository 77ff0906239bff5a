// The invite-friends screen (screen resource "InviteFriends") of the table set-up: the user's friends,
// each with "Invite", which reserves the seat being set up for that friend; and a search of all users by
// name, where friends are added and removed. Created on first use from a seat, hidden when the user goes
// back, closed when the set-up ends. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/Screen.h"
#include "screens/lobby/AddMembersUI.h"
#include "services/FriendsHandler.h"

namespace rv {

class Button;
class Image;
class InputField;
class InviteElements;
class Label;

// A user of one of the two lists.
struct FriendData {
    std::string userId, userName, fbId, picture;
    int onlineStatus = -1;
    int pictureIndex = 0;
    InviteElements* element = nullptr;
};

// One list element (template "InviteElement"): the picture, the name, the online indicator and the button.
class InviteElements : public ScreenBase {
public:
    Label* nameText = nullptr;
    Label* buttonText = nullptr;
    Button* button = nullptr;
    Image* dp = nullptr;
    std::vector<GameObject*> onlineStatus;
    std::string userId, fbId;
    bool picAvailable = false;
    // An element of the add-friends list (else of the friends list); there, whether the user is a friend.
    bool addFriendElement = false;
    bool isFriend = false;
    // What the seat shows for the invited friend: the name, and the picture once it has arrived.
    InvitedFriendPtr invited = std::make_shared<InvitedFriend>();

    void Awake() override;
    void OnEnable() override;
    void OnButtonPressed(const std::string& buttonName) override;

    void SetData(const std::string& name, const std::string& userId1, const std::string& fbId1,
                 const std::string& buttonText1);
    // Shows the indicator of that status (none for a status without one).
    void SetOnlineStatus(int status);
    void SetThisPic(const SpritePtr& pic);
    void SetPicFromServer(const std::string& url);
    void SetPicFromFb(const std::string& FbId);

    // The buttons: invite this friend; add or remove this user as a friend.
    void CustomInvite();
    void AddFriend();
    void FriendAdded();
    void FriendRemoved();
    // Marks the friend invited; with `disableUI` the invite screen goes too.
    void InviteSent(bool disableUI);

private:
    void BindWidgets();
    Task LoadPicture(std::string url, bool social);
    bool bound_ = false;
    // A picture asked for while the element was hidden, loaded when it shows.
    std::string getPicUrl;
    bool getPicSocial = false;
    bool getPicPending = false;
};

class InviteFriendsUI : public Screen<InviteFriendsUI> {
public:
    static constexpr const char* Resource = "InviteFriends";
    static constexpr const char* ElementResource = "InviteElement";
    InviteFriendsUI() { registersForBack = true; }

    // The seat being filled.
    static inline AddMemberToTableUI* Sender = nullptr;

    GameObject* customList = nullptr;  // the friends list's content
    InputField* customInputField = nullptr;
    GameObject* noResultFoundCustom = nullptr;
    GameObject* addFriendList = nullptr;  // the search results' content
    InputField* addFriendInputField = nullptr;
    GameObject* noResultFoundAddFriend = nullptr;
    GameObject* customPanel = nullptr;
    GameObject* addFriendPanel = nullptr;
    GameObject* customImage = nullptr;
    GameObject* addFreindImage = nullptr;
    Label* invitationsLeftText = nullptr;

    std::vector<FriendData> customFriendData, addFriendData;
    std::vector<std::string> invitedFriendsUserIds;

    static InviteFriendsUI* ShowUI() { return Screen<InviteFriendsUI>::ShowUI(); }
    // "TID_InviteLeft" with one seat left, else the number and "TID_InvitationsLeft"; remembers the seat and
    // shows the friends list.
    void SetInvitationsLeftText(int invitationsLeft, AddMemberToTableUI* addmembersObject);

    void Awake() override;
    void Start() override;
    void OnButtonPressed(const std::string& buttonName) override;
    void OnInputEndEdit(const std::string& fieldName, const std::string& text) override;
    void OnBackButtonPressed() override;
    // The seat goes with the set-up, which closes this screen too.
    void OnDestroy() override {
        ScreenBase::OnDestroy();
        Sender = nullptr;
    }

    // Loads the friends list again (after a friend was added or removed).
    void ReloadFriends();
    bool IsFriend(const std::string& userId) const;

private:
    void ShowPanel(bool friends);
    void CustomSearch();
    void AddFriendsSearch();
    Task GetFriendList();
    Task SearchUsers(std::string text);
    void Fill(GameObject* content, GameObject* noResult, std::vector<FriendData>& data, bool addFriendPanel);
    TaskHandle friendsTask_, searchTask_;
};

}  // namespace rv
