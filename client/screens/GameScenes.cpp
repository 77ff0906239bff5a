/*
 * Builds the root object for the screens and registers the menu, table and single-player scenes.
 */
#include "screens/GameScenes.h"

#include "platform/Application.h"
#include "platform/ui/Behaviours.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Template.h"
#include "screens/LeaveTableWarningUI.h"
#include "screens/lobby/TableScenes.h"
#include "screens/startup/MenuScenes.h"
#include "screens/table/SinglePlayerScene.h"

namespace rv {

GameObject* CreateUIRoot() {
    GameObject* root = GameObject::Create("UIRoot");
    // Anchors in opposite corners with a zero sizeDelta make the root follow its parent's size.
    root->rect().anchorMin = {0, 0};
    root->rect().anchorMax = {1, 1};
    root->rect().sizeDelta = {0, 0};
    root->AddComponent<BackButtonsFunctionality>();
    return root;
}

void RegisterGameScenes(Application& app) {
    static bool registered = false;
    // Behaviours and the warning screen are registered once per process; the scene registrations
    // below run on each call.
    if (!registered) {
        registered = true;
        RegisterBehaviours();
        // The leave warning of the offline game and of the online tables.
        RegisterScreen<LeaveTableWarningUI>("LeaveTableWarningUI");
    }
    RegisterMenuScenes(app);
    RegisterTableScenes(app);
    RegisterSinglePlayerScene(app);
}

}  // namespace rv
