// Small helpers that the menu-scene screens share: looked-up texts, labels, the stored preferences and
// scene changes. Main thread only.
#pragma once

#include <string>

#include "platform/Application.h"
#include "platform/Prefs.h"
#include "platform/Task.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Screen.h"
#include "services/Global.h"

namespace rv::ui {

// The text of `tid` in the loaded language (the id itself when the table lacks it).
inline std::string T(const std::string& tid) {
    return Global::Text(tid);
}

inline void SetText(Label* label, const std::string& text) {
    if (label) label->SetText(text);
}

inline Prefs* StoredPrefs() {
    return Application::StoredPrefs();
}

inline int GetPrefInt(const std::string& key, int def = 0) {
    Prefs* p = StoredPrefs();
    return p ? p->GetInt(key, def) : def;
}

inline void SetPrefInt(const std::string& key, int value) {
    if (Prefs* p = StoredPrefs()) p->SetInt(key, value);
}

inline void LoadScene(const std::string& name) {
    if (Application::instance) Application::instance->LoadScene(name);
}

// "v" + version + "." + build, as the sign-in screen and the main menu show it.
inline std::string VersionText() {
    return "v" + Global::Version + "." + std::to_string(Global::Build);
}

// Shows or hides an object; safe on none.
inline void SetActive(GameObject* obj, bool active) {
    if (obj) obj->SetActive(active);
}

// Moves the screen to the front of its siblings (only when it is not there yet, so that nothing is redrawn
// for it every frame).
inline void BringToFront(GameObject* obj) {
    if (!obj || !obj->parent()) return;
    if (obj->SiblingIndex() != int(obj->parent()->childCount()) - 1) obj->SetAsLastSibling();
}

// Closes `screen` once nobody is signed in any more (signed out here, or the session ended by the server),
// so that nothing of one user's data stays on screen, or in a screen kept open, for the next. The screen
// starts it, so it ends with the screen.
inline Task CloseWhenSignedOut(ScreenBase* screen) {
    co_await WaitUntil([] { return !Global::IsLoggedIn(); });
    screen->Close();
}

}  // namespace rv::ui
