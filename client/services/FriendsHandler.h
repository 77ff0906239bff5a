// The friend calls: adding and removing a friend of the signed-in user, each reporting its outcome in the
// error popup, and the friend-list format the friend screens read. One long-lived instance. Main thread
// only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/GameObject.h"
#include "platform/Task.h"
#include "services/ApiReply.h"

namespace rv {

// One entry of the friend list (and of the user search, whose entries have the same fields).
struct CustomFriend {
    std::string userId;
    std::string name;
    std::string fbId;
    // -1: not reported.
    int onlineStatus = -1;
    int pictureIndex = 0;
    // The address of an uploaded picture.
    std::string picture;
};

class FriendsHandler : public Component {
public:
    static inline FriendsHandler* instance = nullptr;

    FriendsHandler() : instanceSlot_(this, instance) {}

    // Adds `friendId` to the signed-in user's friends; `callBack` (may be empty) runs once the message that
    // says so is up, so that the screen behind it is already up to date.
    void CallAddFriendEvent(const std::string& friendId, std::function<void()> callBack = {});
    void CallRemoveFriendEvent(const std::string& friendId, std::function<void()> callBack = {});

    // The address of the signed-in user's friend list.
    static std::string FriendListUrl();
    // The entries of a "CustomFriendData" (or "UserData") list; ReplyError when it is no list, or an entry
    // lacks a field that is not optional ("FbId" and "Picture" are).
    static std::vector<CustomFriend> ReadFriendList(const Api::Json& list);

private:
    Task ChangeFriend(std::string url, std::string friendId, std::string doneTid,
                      std::function<void()> callBack);

    ClassInstance<FriendsHandler> instanceSlot_;
};

}  // namespace rv
