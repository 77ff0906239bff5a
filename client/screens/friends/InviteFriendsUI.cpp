/*
 * Fills the two lists of the invite screen, the friends and the search results, and carries out
 * the buttons of their elements. A server reply becomes FriendData entries; Fill creates an object
 * for each entry and stores its element there, so that later filtering and label updates can reach
 * it. A friends-list button sends an invitation through the seat in Sender. A search-result button
 * adds or removes a friend and then reloads the friends list, which also corrects the labels of
 * the results. Each list has its own task handle, so a new load replaces the one still running.
 */
#include "screens/friends/InviteFriendsUI.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/lobby/LobbyCommon.h"
#include "services/Api.h"
#include "services/ApiList.h"

namespace rv {

namespace {

std::string Lower(std::string s) {
    // The unsigned char parameter keeps bytes above 127 in the range std::tolower accepts; a
    // negative char would be undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Leaves element null; Fill sets it once the list object exists.
FriendData FromEntry(const CustomFriend& f) {
    FriendData d;
    d.userId = f.userId;
    d.userName = f.name;
    d.fbId = f.fbId;
    d.picture = f.picture;
    d.onlineStatus = f.onlineStatus;
    d.pictureIndex = f.pictureIndex;
    return d;
}

}  // namespace

// ---- InviteElements ----------------------------------------------------------------------------------

void InviteElements::Awake() {
    BindWidgets();
}

// Elements of the hidden panel are filled before they have ever been active (and so before Awake).
void InviteElements::BindWidgets() {
    // Binding twice would push two more entries onto onlineStatus, so later calls return here.
    // This lets Awake and the setters call it in whatever order they come.
    if (bound_) return;
    bound_ = true;
    nameText = FindWidget<Label>(gameObject(), "NameText");
    buttonText = FindWidget<Label>(gameObject(), "ButtonText");
    button = FindWidget<Button>(gameObject(), "Button");
    dp = FindWidget<Image>(gameObject(), "DP");
    for (int i = 0; i < 2; ++i)
        onlineStatus.push_back(FindNamed(gameObject(), "OnlineStatus" + std::to_string(i)));
}

void InviteElements::OnEnable() {
    ScreenBase::OnEnable();
    // Starts the load that SetPicFromServer or SetPicFromFb put off. The flag is cleared first, so
    // hiding and showing the element again starts no second load, and a picture set in the
    // meantime makes the load needless.
    if (getPicPending && !picAvailable) {
        getPicPending = false;
        StartCoroutine(LoadPicture(getPicUrl, getPicSocial), "InvitePicture");
    }
}

void InviteElements::OnButtonPressed(const std::string&) {
    PlayButtonClick();
    if (addFriendElement)
        AddFriend();
    else
        CustomInvite();
}

void InviteElements::SetData(const std::string& name, const std::string& userId1, const std::string& fbId1,
                             const std::string& buttonText1) {
    BindWidgets();
    ui::SetText(nameText, name);
    userId = userId1;
    fbId = fbId1;
    ui::SetText(buttonText, buttonText1);
    invited->name = name;
}

void InviteElements::SetOnlineStatus(int status) {
    BindWidgets();
    // Status 0 shows the first indicator and 1 the second; another value, such as the default -1,
    // hides both.
    for (size_t i = 0; i < onlineStatus.size(); ++i)
        ui::SetActive(onlineStatus[i], int(i) == status);
}

void InviteElements::SetThisPic(const SpritePtr& pic) {
    BindWidgets();
    if (dp) dp->SetSprite(pic);
    // Also goes into the shared record that CustomInvite hands to the seat, so a picture that
    // arrives after the invitation reaches that record too.
    invited->picture = pic;
    picAvailable = true;
}

void InviteElements::SetPicFromServer(const std::string& url) {
    if (url.empty()) {
        SetThisPic(lobby::BuiltInPicture(0));
        return;
    }
    // A hidden element stores the request instead of starting a coroutine, and OnEnable picks it
    // up. A later request overwrites the stored one.
    if (!gameObject()->activeInHierarchy()) {
        getPicUrl = url;
        getPicSocial = false;
        getPicPending = true;
        return;
    }
    StartCoroutine(LoadPicture(url, false), "InvitePicture");
}

void InviteElements::SetPicFromFb(const std::string& FbId) {
    std::string url = Global::GetPictureUrl(FbId);
    if (!gameObject()->activeInHierarchy()) {
        getPicUrl = url;
        getPicSocial = true;
        getPicPending = true;
        return;
    }
    StartCoroutine(LoadPicture(url, true), "InvitePicture");
}

// A picture that does not load (or, from the social network, is no wider than 8 pixels) leaves the default.
Task InviteElements::LoadPicture(std::string url, bool social) {
    HttpResponse r = co_await Api::GetImage(url);
    // Another picture may have been set during the download; the one already shown stays.
    if (picAvailable) co_return;
    // A social picture 8 pixels wide gives the default and one 9 pixels wide is shown; a server
    // picture passes at any width.
    bool usable = r.Succeeded() && r.picture && (!social || r.picture->width() > 8);
    SetThisPic(usable ? r.picture : lobby::BuiltInPicture(0));
}

void InviteElements::CustomInvite() {
    AddMemberToTableUI* seat = InviteFriendsUI::Sender;
    if (!seat || userId.empty()) return;
    // The answer may come after a refill has destroyed this element, so the callback keeps an
    // ObjectRef and looks the component up again instead of capturing this.
    ObjectRef self(gameObject());
    seat->SendInvitation(userId, "invite", invited, [self](bool ok) {
        GameObject* o = self.get();
        auto* e = o ? o->GetComponent<InviteElements>() : nullptr;
        if (ok && e) e->InviteSent(true);
    });
}

void InviteElements::AddFriend() {
    if (!FriendsHandler::instance || userId.empty()) return;
    ObjectRef self(gameObject());
    // Both calls below end here, with true after an add and false after a removal. The button text
    // and isFriend change only at that point, not at the press.
    auto then = [self](bool added) {
        GameObject* o = self.get();
        auto* e = o ? o->GetComponent<InviteElements>() : nullptr;
        if (!e) return;
        if (added)
            e->FriendAdded();
        else
            e->FriendRemoved();
    };
    if (isFriend)
        FriendsHandler::instance->CallRemoveFriendEvent(userId, [then] { then(false); });
    else
        FriendsHandler::instance->CallAddFriendEvent(userId, [then] { then(true); });
}

void InviteElements::FriendAdded() {
    BindWidgets();
    isFriend = true;
    ui::SetText(buttonText, ui::T("TID_Remove"));
    // The reload replaces customFriendData, which IsFriend reads, so the friends list and the
    // search results agree again.
    if (InviteFriendsUI::instance) InviteFriendsUI::instance->ReloadFriends();
}

void InviteElements::FriendRemoved() {
    BindWidgets();
    isFriend = false;
    ui::SetText(buttonText, ui::T("TID_Add"));
    if (InviteFriendsUI::instance) InviteFriendsUI::instance->ReloadFriends();
}

void InviteElements::InviteSent(bool disableUI) {
    BindWidgets();
    if (InviteFriendsUI* screen = InviteFriendsUI::instance) {
        auto& ids = screen->invitedFriendsUserIds;
        // Fill calls this again for friends who are already marked, so an id is stored only once.
        // The ids belong to the screen and not to the element, which is how the mark outlives a
        // refill.
        if (!userId.empty() && std::find(ids.begin(), ids.end(), userId) == ids.end()) ids.push_back(userId);
        if (disableUI) ui::SetActive(screen->gameObject(), false);
    }
    if (button) button->SetInteractable(false);
    ui::SetText(buttonText, ui::T("TID_Invited"));
}

// ---- InviteFriendsUI ---------------------------------------------------------------------------------

void InviteFriendsUI::Awake() {
    customPanel = Child("CustomPanel");
    addFriendPanel = Child("AddFriendPanel");
    customList = Child("CustomPanel/customList/Content");
    addFriendList = Child("AddFriendPanel/addFriendList/Content");
    customInputField = Widget<InputField>("customInputField");
    addFriendInputField = Widget<InputField>("addFriendInputField");
    noResultFoundCustom = Child("noResultFoundCustom");
    noResultFoundAddFriend = Child("noResultFoundAddFriend");
    customImage = Child("customImage");
    addFreindImage = Child("addFreindImage");
    invitationsLeftText = Widget<Label>("InvitationsLeft");
    ui::SetActive(noResultFoundCustom, false);
    ui::SetActive(noResultFoundAddFriend, false);
    ShowPanel(true);
}

void InviteFriendsUI::Start() {
    ReloadFriends();
    // Runs alongside the friends load, and either may finish first. If the search wins, its
    // elements say "Add" until GetFriendList corrects them; if the friends win, Fill already finds
    // them through IsFriend.
    searchTask_ = StartCoroutine(SearchUsers(""), "SearchUsers");
}

void InviteFriendsUI::SetInvitationsLeftText(int invitationsLeft, AddMemberToTableUI* addmembersObject) {
    ui::SetText(invitationsLeftText,
                invitationsLeft == 1 ? ui::T("TID_InviteLeft")
                                     : std::to_string(invitationsLeft) + " " + ui::T("TID_InvitationsLeft"));
    // CustomInvite reads this when a friend is picked, so it has to be set for each seat before
    // the user can press "Invite".
    Sender = addmembersObject;
    ShowPanel(true);
}

void InviteFriendsUI::ShowPanel(bool friends) {
    ui::SetActive(customPanel, friends);
    ui::SetActive(addFriendPanel, !friends);
    ui::SetActive(customImage, friends);
    ui::SetActive(addFreindImage, !friends);
}

void InviteFriendsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Custom") {
        ShowPanel(true);
    } else if (name == "AddFriends") {
        ShowPanel(false);
    } else if (name == "CustomSearch") {
        // Short events, like the lobby's other ones: "Event_" + the name.
        lobby::Report("SearchCustomFriends");
        CustomSearch();
    } else if (name == "AddFriendsSearch") {
        AddFriendsSearch();
    } else if (name == "Search") {
        lobby::Report("SearchFriends");
    } else if (name == "Back") {
        OnBackButtonPressed();
    }
}

void InviteFriendsUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    // An edit that ends without Enter, for instance by leaving the field, starts no search.
    if (!Input::GetKeyDown(Key::Enter)) return;
    if (fieldName == "CustomSearch") OnButtonPressed("CustomSearch");
    if (fieldName == "AddFriendsSearch") OnButtonPressed("AddFriendsSearch");
}

// Back to the set-up, which keeps this screen (and the friends marked invited) for its other seats.
void InviteFriendsUI::OnBackButtonPressed() {
    if (AddMembersUI::instance) AddMembersUI::ShowUI();
    gameObject()->SetActive(false);
}

bool InviteFriendsUI::IsFriend(const std::string& userId) const {
    return std::any_of(customFriendData.begin(), customFriendData.end(),
                       [&](const FriendData& f) { return f.userId == userId; });
}

void InviteFriendsUI::ReloadFriends() {
    // Stopping the earlier load keeps its older reply from overwriting the newer list.
    if (friendsTask_.Running()) StopCoroutine(friendsTask_);
    friendsTask_ = StartCoroutine(GetFriendList(), "GetFriendList");
}

Task InviteFriendsUI::GetFriendList() {
    HttpResponse r = co_await Api::Get(FriendsHandler::FriendListUrl());
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    auto reply = Api::TryParseObject(r.body);
    // env, error and list point into reply, so reply has to live until ReadFriendList is done with
    // them.
    const Api::Json* env = reply ? Api::Find(*reply, "Response") : nullptr;
    const Api::Json* error = env && env->is_object() ? Api::Find(*env, "Error") : nullptr;
    const Api::Json* list = env && env->is_object() ? Api::Find(*env, "CustomFriendData") : nullptr;
    // Read into a local first: a reply that fails leaves the friends on screen, and
    // customFriendData, as they were.
    std::vector<CustomFriend> friends;
    bool ok = error && Api::BoolOf(*error) == false && list;
    if (ok) {
        try {
            friends = FriendsHandler::ReadFriendList(*list);
        } catch (const Api::ReplyError& e) {
            Log::Infof("[InviteFriendsUI] ", e.what());
            ok = false;
        }
    }
    if (!ok) {
        Api::ShowMessage(ui::T("TID_FailedToLoadFriendList"));
        co_return;
    }
    // The entries must be replaced before the loop over addFriendData below, because IsFriend
    // searches customFriendData.
    customFriendData.clear();
    for (const CustomFriend& f : friends)
        customFriendData.push_back(FromEntry(f));
    Fill(customList, noResultFoundCustom, customFriendData, false);
    // The search results say "Remove" for the friends among them.
    for (FriendData& d : addFriendData)
        if (d.element) {
            d.element->isFriend = IsFriend(d.userId);
            ui::SetText(d.element->buttonText, ui::T(d.element->isFriend ? "TID_Remove" : "TID_Add"));
        }
}

void InviteFriendsUI::AddFriendsSearch() {
    std::string text = addFriendInputField ? addFriendInputField->text() : std::string();
    if (searchTask_.Running()) StopCoroutine(searchTask_);
    // The task takes its own copy of the text, so clearing the field on the next line does not
    // affect the search.
    searchTask_ = StartCoroutine(SearchUsers(text), "SearchUsers");
    if (addFriendInputField) addFriendInputField->SetText("");
}

Task InviteFriendsUI::SearchUsers(std::string text) {
    HttpResponse r = co_await Api::Get(ApiList::SearchUsers + Global::MyProfile->userId +
                                       "/search?s=" + ApiList::Query(text));
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    auto reply = Api::TryParseObject(r.body);
    const Api::Json* env = reply ? Api::Find(*reply, "Response") : nullptr;
    const Api::Json* error = env && env->is_object() ? Api::Find(*env, "Error") : nullptr;
    const Api::Json* list = env && env->is_object() ? Api::Find(*env, "UserData") : nullptr;
    std::vector<CustomFriend> users;
    bool ok = error && Api::BoolOf(*error) == false && list;
    if (ok) {
        try {
            users = FriendsHandler::ReadFriendList(*list);
        } catch (const Api::ReplyError& e) {
            Log::Infof("[InviteFriendsUI] ", e.what());
            ok = false;
        }
    }
    if (!ok) {
        Api::ShowMessage(ui::T("TID_FailedToSearchUserList"));
        co_return;
    }
    // Dropping the old entries also drops their element pointers before Fill destroys those
    // elements.
    addFriendData.clear();
    for (const CustomFriend& u : users)
        addFriendData.push_back(FromEntry(u));
    Fill(addFriendList, noResultFoundAddFriend, addFriendData, true);
}

void InviteFriendsUI::Fill(GameObject* content, GameObject* noResult, std::vector<FriendData>& data,
                           bool addFriendPanel) {
    // Without a content object nothing is built and the entries keep a null element, which the
    // users of element check for.
    if (!content) return;
    for (size_t i = 0; i < content->childCount(); ++i)
        GameObject::Destroy(content->child(i));
    // By reference, so that the element is stored in the caller's vector and not in a copy.
    for (FriendData& d : data) {
        GameObject* o = Templates::Instantiate(ElementResource, content);
        auto* e = o->GetComponent<InviteElements>();
        d.element = e;
        if (!e) continue;
        e->addFriendElement = addFriendPanel;
        // Stays false in the friends list, where the button invites and does not look at it.
        e->isFriend = addFriendPanel && IsFriend(d.userId);
        // The friends list gets "TID_Invite"; in the search results a friend gets "TID_Remove" and
        // another user "TID_Add".
        std::string label = !addFriendPanel ? "TID_Invite" : e->isFriend ? "TID_Remove" : "TID_Add";
        e->SetData(d.userName, d.userId, d.fbId, ui::T(label));
        e->SetOnlineStatus(d.onlineStatus);
        // Index 3 loads the entry's picture address and 4 the social picture of its fbId; other
        // values select a built-in picture, so 0 gives BuiltInPicture(0).
        switch (d.pictureIndex) {
            case 3:
                e->SetPicFromServer(d.picture);
                break;
            case 4:
                e->SetPicFromFb(d.fbId);
                break;
            default:
                e->SetThisPic(lobby::BuiltInPicture(d.pictureIndex));
                break;
        }
        if (!addFriendPanel) {
            auto& ids = invitedFriendsUserIds;
            // The invited ids may match either the user id or the fbId. An empty fbId is not
            // compared, since an empty entry would then mark each friend who has none.
            bool invited = std::find(ids.begin(), ids.end(), d.userId) != ids.end() ||
                           (!d.fbId.empty() && std::find(ids.begin(), ids.end(), d.fbId) != ids.end());
            // False keeps the screen open, as this only restores the mark on a rebuilt element and
            // no invitation was just sent.
            if (invited) e->InviteSent(false);
        }
    }
    ui::SetActive(noResult, data.empty());
}

// Shows the friends whose name holds the typed text (in any letter case), or all of them for no text.
void InviteFriendsUI::CustomSearch() {
    std::string needle = Lower(customInputField ? customInputField->text() : std::string());
    ui::SetActive(noResultFoundCustom, true);
    bool any = false;
    for (FriendData& d : customFriendData) {
        // "AN" becomes "an" and matches "Dana"; an empty needle matches each name, which brings
        // back the whole list after a search.
        bool show = needle.empty() || Lower(d.userName).find(needle) != std::string::npos;
        if (d.element) ui::SetActive(d.element->gameObject(), show);
        any = any || show;
    }
    // With an empty friends list no entry sets any, so the no-result object stays visible even for
    // an empty search text.
    if (any) ui::SetActive(noResultFoundCustom, false);
    if (customInputField) customInputField->SetText("");
}

}  // namespace rv
