// The online tables in the game: the table service's screens, the lobby and table screen classes, and the
// online game scene "Scene1". Main thread only.
#pragma once

namespace rv {

class Application;

// Registers the table screen classes and the scene "Scene1". Called once for each Application.
void RegisterTableScenes(Application& app);
// The scene's table service with its screens (the menu scene and "Scene1" each have one); it answers the
// services' questions about the current table.
void CreateRoomManager();

}  // namespace rv
