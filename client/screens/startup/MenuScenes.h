// The start scene ("Start": the splash and the long-lived objects) and the menu scene ("UIs": sign-in,
// menus), with every screen class they use. Main thread only.
#pragma once

namespace rv {

class Application;

// Registers both scenes, their screen classes and behaviours, the connection banner of every scene, and
// the calls that the services layer makes into these screens. Called once for each Application.
void RegisterMenuScenes(Application& app);
// Creates the objects that live from the start scene to the end of the process, unless they exist.
void CreateLongLivedObjects();

}  // namespace rv
