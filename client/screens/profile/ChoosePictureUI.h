// The picture of the own profile: the choice between a built-in avatar and a picture of the user's own
// (screen resource "ChooseProfilePicPopUp"), the avatar choice ("ChooseAvatarPopUp"), and the game's own
// list of picture files for desktops without a file chooser ("ImageFileList"). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"

namespace rv {

class GalleryPick;
class Label;

class ChooseProfilePicUI : public Screen<ChooseProfilePicUI> {
public:
    static constexpr const char* Resource = "ChooseProfilePicPopUp";
    ChooseProfilePicUI() { registersForBack = true; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Cancel();
};

class ChooseAvatarUI : public Screen<ChooseAvatarUI> {
public:
    static constexpr const char* Resource = "ChooseAvatarPopUp";
    ChooseAvatarUI() { registersForBack = true; }

    GameObject* BoySelectedBackground = nullptr;
    GameObject* GirlSelectedBackground = nullptr;

    void Awake() override;
    bool boySelected() const { return boySelected_; }
    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Select(bool boy);
    void Apply();
    void Cancel();
    bool boySelected_ = false;
};

// Lists the folders and picture files of one folder; a folder opens, a picture finishes the pick.
class ImageFileListUI : public Screen<ImageFileListUI> {
public:
    static constexpr const char* Resource = "ImageFileList";
    ImageFileListUI() { registersForBack = true; }
    // At most this many entries are listed; a note says how many more the folder holds.
    static constexpr size_t MaxEntries = 300;

    // Shows the list for `pick`, starting in `folder` (none: the user's pictures, else the home folder).
    static ImageFileListUI* ShowUI(std::shared_ptr<GalleryPick> pick, const std::string& folder = {});
    const std::string& folder() const { return folder_; }
    // The entry names as listed ("name/" for a folder).
    const std::vector<std::string>& entries() const { return entries_; }
    // Opens a listed folder or picks a listed picture.
    void Open(const std::string& entry);

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void List(const std::string& folder);
    void Finish(const std::string& path);
    std::shared_ptr<GalleryPick> pick_;
    std::string folder_;
    std::vector<std::string> entries_;
};

}  // namespace rv
