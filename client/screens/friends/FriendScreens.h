// The friend screens: the invite-friends screen with its list elements, the invitation popup and poller,
// the report screen and the results screen's share. Main thread only.
#pragma once

namespace rv {

class Global;

// Registers the screen classes and the list element for the templates (once per process).
void RegisterFriendScreens();
// Puts the friend calls, the share and the invitation poller (on the object "Global") on the long-lived
// objects, unless they are there.
void CreateFriendServices(Global* global);

}  // namespace rv
