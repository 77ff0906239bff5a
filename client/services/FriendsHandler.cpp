/*
 * Sends friend changes for the signed-in user and turns friend lists into structs. Adding and
 * removing differ only in address and message; both run through ChangeFriend, which posts the form
 * and goes on to the message and the callback only when a reply was delivered. Global::MyProfile
 * must hold the user before a call is made.
 */
#include "services/FriendsHandler.h"

#include <nlohmann/json.hpp>

#include "platform/http/Http.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/Global.h"

namespace rv {

std::string FriendsHandler::FriendListUrl() {
    return ApiList::GetFriendList + Global::MyProfile->userId + "/friends";
}

std::vector<CustomFriend> FriendsHandler::ReadFriendList(const Api::Json& list) {
    if (!list.is_array()) throw Api::ReplyError("the friend list is not a list");
    std::vector<CustomFriend> out;
    // One bad entry rejects the whole list: the exception leaves before anything is returned.
    for (const Api::Json& e : list) {
        CustomFriend f;
        f.userId = Api::RequireText(e, "UserId");
        f.name = Api::RequireText(e, "Name");
        // A missing id, or one that TextOf cannot read as text, ends up empty instead of raising
        // an error.
        if (const Api::Json* fb = Api::Find(e, "FbId")) f.fbId = Api::TextOf(*fb).value_or("");
        f.onlineStatus = Api::RequireInt(e, "OnlineStatus");
        f.pictureIndex = Api::RequireInt(e, "PictureIndex");
        if (const Api::Json* pic = Api::Find(e, "Picture")) f.picture = Api::TextOf(*pic).value_or("");
        out.push_back(std::move(f));
    }
    return out;
}

void FriendsHandler::CallAddFriendEvent(const std::string& friendId, std::function<void()> callBack) {
    StartCoroutine(ChangeFriend(ApiList::AddFriend, friendId, "TID_FriendAdded", std::move(callBack)),
                   "AddFriend");
}

void FriendsHandler::CallRemoveFriendEvent(const std::string& friendId, std::function<void()> callBack) {
    StartCoroutine(ChangeFriend(ApiList::RemoveFriend, friendId, "TID_FriendRemoved", std::move(callBack)),
                   "RemoveFriend");
}

// The strings come by value because the coroutine goes on after its caller has returned;
// references could dangle by then.
Task FriendsHandler::ChangeFriend(std::string url, std::string friendId, std::string doneTid,
                                  std::function<void()> callBack) {
    HttpForm form;
    form.AddField("UserId", Global::MyProfile->userId);
    form.AddField("FriendId", friendId);
    std::optional<Api::Json> reply;
    co_await Api::CallForEnvelope(Api::Post(url, form), "[FriendsHandler] ", &reply);
    if (!reply) co_return;
    Api::ShowMessage(Global::Text(doneTid));
    if (callBack) callBack();
}

}  // namespace rv
