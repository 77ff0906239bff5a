// The device gallery: the user picks one picture. On the desktop the gallery is a file chooser: the
// desktop's own (zenity or kdialog) when one is installed, otherwise the game's own list of files, which
// the screens install. Main thread only.
#pragma once

#include <sys/types.h>
#include <functional>
#include <memory>
#include <string>

namespace rv {

// One pick, from the request until the user chose a file or gave up. Whoever shows the chooser finishes
// it; the screen that asked polls it. Dropping the last reference closes a desktop chooser still open.
class GalleryPick {
public:
    enum class State { Choosing, Chosen, Cancelled };

    GalleryPick() = default;
    ~GalleryPick();
    GalleryPick(const GalleryPick&) = delete;
    GalleryPick& operator=(const GalleryPick&) = delete;

    // Looks whether a desktop chooser has answered; never blocks.
    State Poll();
    State state() const { return state_; }
    // The chosen file (empty unless Chosen).
    const std::string& path() const { return path_; }

    void Choose(std::string path);
    void Cancel();

private:
    friend class Gallery;
    State state_ = State::Choosing;
    std::string path_;
    pid_t child_ = -1;  // a desktop chooser that is open
    int output_ = -1;   // what it writes: the chosen path
    std::string read_;
};

class Gallery {
public:
    using Chooser = std::function<void(const std::shared_ptr<GalleryPick>&)>;

    // Asks the user for one picture; `title` heads the chooser.
    static std::shared_ptr<GalleryPick> PickImage(const std::string& title);
    // The game's own chooser, for desktops without one.
    static void SetInGameChooser(Chooser chooser);
    // Tests replace the choosing altogether; none restores the desktop's chooser.
    static void SetHandler(Chooser handler);
    // The desktop chooser found on the PATH ("zenity" or "kdialog"), or empty.
    static std::string DesktopChooser();
    // Whether the file name looks like a picture the game can open (by its extension).
    static bool IsPictureFile(const std::string& name);

private:
    static bool Launch(const std::string& program, const std::string& title, GalleryPick& pick);
};

}  // namespace rv
