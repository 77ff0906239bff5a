// The invitation poller: a component of the long-lived object "Global". Every 3 s outside the online game
// scene it asks the server whether a friend has invited the user to a table, and shows the invitation
// popup when one has; the poll then waits for the answer, which restarts it. At most one poll runs. Main
// thread only.
#pragma once

#include <string>

#include "platform/GameObject.h"
#include "platform/Task.h"

namespace rv {

class InvitationFetchUI : public Component {
public:
    static constexpr double PollSeconds = 3;

    static inline InvitationFetchUI* instance = nullptr;
    InvitationFetchUI() : instanceSlot_(this, instance) {}

    // The live poller; when none is known, the poller component of the object named "Global".
    static InvitationFetchUI* GetInstance();
    // Starts the poll; a running one is stopped first.
    void CallGetInvite();
    void StopGetInvite();
    bool Polling() const { return poll_.Running(); }
    // Answers an invitation ("1" accept, "0" decline).
    void CallRespondToInvite(const std::string& roomID, const std::string& slotID, const std::string& status);

private:
    Task PollTask();
    // One question to the server; true when an invitation was shown.
    Task AskOnce(bool& shown);
    Task RespondToInvite(std::string roomID, std::string slotID, std::string status);

    TaskHandle poll_;
    ClassInstance<InvitationFetchUI> instanceSlot_;
};

}  // namespace rv
