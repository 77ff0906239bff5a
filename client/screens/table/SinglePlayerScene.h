// The offline table: the scene "SinglePlayer" with its seats, cards, panels and screens, built from the
// screen templates and handed to the offline game controller. Main thread only.
#pragma once

namespace rv {

class Application;
class CardVisibility;

// Registers the scene "SinglePlayer" (and the screens and behaviours it uses).
void RegisterSinglePlayerScene(Application& app);
// Builds the scene's objects (the scene factory; tests call it through LoadScene).
void BuildSinglePlayerScene();
// Everything the offline table needs from the long-lived objects: the language table, the sound controller,
// the card art and the core's hooks. Safe to call more than once.
void EnsureTableServices();
// Leaves the table for the menus (the start scene while the menu scene does not exist).
void LoadMenuScene();

}  // namespace rv
