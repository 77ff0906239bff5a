// The long-lived host of the sign-out and account-deletion requests: at most one task of each runs; a newer
// call stops the older task, whose callback then never runs. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "core/Hook.h"
#include "platform/GameObject.h"
#include "platform/http/Http.h"

namespace rv {

class SessionScreens;

class NetworkHelper : public Component {
public:
    // The first NetworkHelper that starts; later ones do not replace it.
    static inline NetworkHelper* instance = nullptr;

    // What the screens do when the sign-out has gone through; installed by the layer that creates this.
    Hook<SessionScreens> session;

    NetworkHelper();
    void Awake() override;

    // Signs the user out on the server. onComplete(true) after a clean sign-out (then, 1 s later, the
    // sign-in screen opens); onComplete(false) when the server refused, or from the connection message's
    // "Ok".
    static void LogOut(std::function<void(bool)> onComplete);
    // Deletes the account (after a successful sign-out); onComplete(success).
    static void DeleteUser(const std::string& userId, std::function<void(bool)> onComplete);
    // Logs a failed request's outcome and status.
    static void ShowError(const HttpResponse& request);

    bool LogOutRunning() const { return logOutTask_.Running(); }
    bool DeleteRunning() const { return deleteTask_.Running(); }

private:
    Task LogOutTask(std::function<void(bool)> onComplete);
    Task DeleteUserTask(std::string userId, std::function<void(bool)> onComplete);

    TaskHandle logOutTask_;
    TaskHandle deleteTask_;
    // What the server gave the sign-out to authorise deleting the account afterwards (the session token is
    // gone by then). Kept in memory only: it is short-lived and good for one deletion.
    std::string deletionGrant_;
    std::string deletionGrantUser_;
    ClassInstance<NetworkHelper> instanceSlot_;
};

}  // namespace rv
