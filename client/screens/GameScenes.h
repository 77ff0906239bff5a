// The game's scenes, registered by name with the application.
#pragma once

namespace rv {

class Application;
class GameObject;

// Registers every scene of the game ("Start", "UIs", and the others as they exist).
void RegisterGameScenes(Application& app);
// The object every screen goes under ("UIRoot", stretched over the canvas), with the scene's back-key stack.
GameObject* CreateUIRoot();

}  // namespace rv
