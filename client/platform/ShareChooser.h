// The share chooser on the desktop: a shared picture is saved under a new name in the user's pictures
// folder and opened in the desktop's picture viewer (xdg-open, started without a shell, the path as one
// argument). Main thread only.
#pragma once

#include <functional>
#include <string>

namespace rv {

class ShareChooser {
public:
    // The pictures folder: $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of the user-dirs file in
    // $XDG_CONFIG_HOME (~/.config), else ~/Pictures. Empty without a home folder.
    static std::string PicturesDir();
    // Shares the PNG `file` of the MIME `type`, with `subject` and the chooser's `title` (which the
    // desktop has no use for): copies it into the pictures folder (created when missing) as
    // "Ruvak-<date>-<time>.png" and opens that copy in the viewer. The copy's path, or "" when it could not
    // be written; a viewer that does not start leaves the copy in place.
    static std::string ShareImage(const std::string& file, const std::string& type,
                                  const std::string& subject, const std::string& title);
    // Tests replace the viewer; none restores xdg-open.
    static void SetViewer(std::function<bool(const std::string& path)> viewer);
};

}  // namespace rv
