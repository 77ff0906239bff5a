/*
 * Makes the friend screens and the invite list element known to the templates and creates the
 * friend services; both functions may run again without registering or adding anything twice.
 */
#include "screens/friends/FriendScreens.h"

#include "platform/ui/Screen.h"
#include "screens/friends/InvitationFetchUI.h"
#include "screens/friends/InviteFriendsUI.h"
#include "screens/friends/InvitePopupUI.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/friends/ShareFB.h"
#include "services/FriendsHandler.h"
#include "services/Global.h"

namespace rv {

void RegisterFriendScreens() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterScreen<ReportAbuseUI>("ReportAbuseUI");
    RegisterScreen<InvitePopupUI>("InvitePopupUI");
    RegisterScreen<InviteFriendsUI>("InviteFriendsUI");
    Templates::RegisterComponent("InviteElements", [](GameObject* o, const TemplateFields&) -> Component* {
        return o->AddComponent<InviteElements>();
    });
}

void CreateFriendServices(Global* global) {
    auto longLived = [](const char* name) {
        GameObject* o = GameObject::Create(name);
        // Keeps the object across scene changes, so the instance checks below find it on the next
        // call.
        GameObject::DontDestroyOnLoad(o);
        return o;
    };
    if (!FriendsHandler::instance) longLived("FriendsHandler")->AddComponent<FriendsHandler>();
    if (!ShareFB::instance) longLived("ShareFB")->AddComponent<ShareFB>();
    // A null global leaves out only the poller; the other two services are still created.
    if (global && !global->gameObject()->GetComponent<InvitationFetchUI>())
        global->gameObject()->AddComponent<InvitationFetchUI>();
}

}  // namespace rv
