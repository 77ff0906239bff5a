/*
 * Changes the profile picture, either to a built-in avatar or to a file the player picks. The
 * screens hand over by showing the next one first, then closing or hiding themselves, and a
 * confirmed avatar goes into Global::MyProfile before the profile screen is redrawn. The file list
 * works apart from that: it walks folders on disk and reports through the GalleryPick it was
 * given, the kind of object CropImageUI polls. List rebuilds its whole view for each folder, and
 * every way out of it goes through Finish.
 */
#include "screens/profile/ChoosePictureUI.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ads_analytics/EventReportManager.h"
#include "platform/Gallery.h"
#include "platform/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "platform/ui/Widgets.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/profile/CropImageUI.h"
#include "screens/profile/MyProfileUI.h"
#include "services/Global.h"

namespace rv {

// ---- picture choice ------------------------------------------------------------------------------------

void ChooseProfilePicUI::Cancel() {
    MyProfileUI::ShowUI();
    Close();
}

void ChooseProfilePicUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "ChooseAvatar") {
        ChooseAvatarUI::ShowUI();
        // Hidden, not closed: ChooseAvatarUI::Cancel asks for this screen again, and
        // ChooseAvatarUI::Apply removes it with Clean.
        gameObject()->SetActive(false);
    } else if (name == "ChooseFromGallery") {
        EventReportManager::Send("ChooseFromGallery");
        // This screen stays open beneath the crop screen, which removes it once a picture has been
        // cropped.
        CropImageUI::ShowUI()->OpenGallery();
    } else if (name == "Cancel") {
        Cancel();
    }
}

void ChooseProfilePicUI::OnBackButtonPressed() {
    Cancel();
}

// ---- avatar choice -------------------------------------------------------------------------------------

void ChooseAvatarUI::Awake() {
    BoySelectedBackground = Child("BoySelectedBackground");
    GirlSelectedBackground = Child("GirlSelectedBackground");
    if (Global::Instance) {
        if (auto* boy = Widget<Image>("BoyPicture")) boy->SetSprite(Global::Instance->boyAvatar);
        if (auto* girl = Widget<Image>("GirlPicture")) girl->SetSprite(Global::Instance->girlAvatar);
    }
    // Needs the two backgrounds looked up above, because Select switches them. Any index but 1
    // marks the girl, also the 3 that CropImageUI::Crop stores for a picture of the user's own.
    Select(Global::MyProfile->pictureIndex == 1);
}

void ChooseAvatarUI::Select(bool boy) {
    boySelected_ = boy;
    ui::SetActive(BoySelectedBackground, boy);
    ui::SetActive(GirlSelectedBackground, !boy);
}

void ChooseAvatarUI::Apply() {
    const ProfilePtr& me = Global::MyProfile;
    int index = boySelected_ ? 1 : 2;
    // Index 1 is the boy and 2 the girl. Confirming the avatar already in use sends no profile
    // update and only goes back to the profile.
    if (index != me->pictureIndex) {
        me->pictureIndex = index;
        if (Global::Instance) {
            // The new picture must be in the profile before the update event and the refresh
            // below, since both work from that object.
            me->picture = boySelected_ ? Global::Instance->boyAvatar : Global::Instance->girlAvatar;
            Global::Instance->CallUpdateProfileEvent(me, false);
        }
        MyProfileUI::Refresh();
    }
    MyProfileUI::ShowUI();
    ChooseProfilePicUI::Clean();
    Close();
}

void ChooseAvatarUI::Cancel() {
    ChooseProfilePicUI::ShowUI();
    Close();
}

void ChooseAvatarUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "BoyAvatar") {
        EventReportManager::Send("BoyAvatar");
        Select(true);
    } else if (name == "GirlAvatar") {
        EventReportManager::Send("GirlAvatar");
        Select(false);
    } else if (name == "Select") {
        Apply();
    } else if (name == "Cancel") {
        Cancel();
    }
}

void ChooseAvatarUI::OnBackButtonPressed() {
    Cancel();
}

// ---- the game's own file list --------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The first existing folder of the two wins, "Pictures" before "Bilder". Without a usable HOME the
// list starts at the root. The error code overload keeps an unreadable path from throwing.
std::string StartFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "/";
    std::error_code ec;
    for (const char* sub : {"Pictures", "Bilder"})
        if (fs::is_directory(fs::path(home) / sub, ec)) return (fs::path(home) / sub).string();
    return home;
}

}  // namespace

ImageFileListUI* ImageFileListUI::ShowUI(std::shared_ptr<GalleryPick> pick, const std::string& folder) {
    ImageFileListUI* ui = Screen<ImageFileListUI>::ShowUI();
    ui->pick_ = std::move(pick);
    ui->List(folder.empty() ? StartFolder() : folder);
    return ui;
}

void ImageFileListUI::List(const std::string& folder) {
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(fs::path(folder), ec);
    // A path that cannot be resolved is kept as given, so the loop below reports the reason and
    // the screen still names the folder.
    if (ec) dir = folder;
    folder_ = dir.string();
    std::vector<std::string> folders, pictures;
    size_t more = 0;
    // An error while reading ends the loop without throwing, and the entries read so far are still
    // listed.
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Names with a leading dot, hidden by Unix custom, are left out.
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // The trailing slash is the only thing that tells a folder from a picture later, both for
        // the row's mark and in Open. If the type cannot be read, the entry is judged as a file by
        // its name.
        if (it->is_directory(typeError))
            folders.push_back(name + "/");
        else if (Gallery::IsPictureFile(name))
            pictures.push_back(name);
    }
    if (ec) Log::Errorf("[Gallery] the folder ", folder_, " cannot be read: ", ec.message());
    std::sort(folders.begin(), folders.end());
    std::sort(pictures.begin(), pictures.end());
    entries_ = folders;
    entries_.insert(entries_.end(), pictures.begin(), pictures.end());
    // Folders stand first, so pictures are the first to be cut. With 20 folders and 290 pictures,
    // more becomes 10 and the last ten pictures go.
    if (entries_.size() > MaxEntries) {
        more = entries_.size() - MaxEntries;
        entries_.resize(MaxEntries);
    }

    ui::SetText(Widget<Label>("Folder"), folder_);
    GameObject* content = Child("Content");
    if (!content) return;
    for (auto& c : content->children()) {
        c->SetActive(false);  // out of the layout at once, gone at the end of the frame
        GameObject::Destroy(c.get());
    }
    for (const std::string& entry : entries_) {
        GameObject* row = Templates::Instantiate("ImageFileEntry", content);
        if (auto* l = row->FindDeep("Label") ? row->FindDeep("Label")->GetComponent<Label>() : nullptr)
            l->SetText(entry);
        ui::SetActive(row->FindDeep("FolderMark"), entry.back() == '/');
        if (auto* b = row->GetComponent<Button>()) {
            ObjectRef self(gameObject());
            // The entry is captured by value because opening a folder replaces entries_ while this
            // handler is still running. The row itself lasts until the end of the frame for the
            // same reason. The screen is looked up again at the click instead of being held as a
            // plain pointer.
            b->onClick.AddListener([self, entry] {
                PlayButtonClick();
                if (GameObject* o = self.get())
                    if (auto* list = o->GetComponent<ImageFileListUI>()) list->Open(entry);
            });
        }
    }
    Label* note = Widget<Label>("Note");
    if (note) {
        note->SetText(entries_.empty() ? ui::T("TID_NoPictures")
                      : more > 0       ? ui::T("TID_MorePictures") + " " + std::to_string(more)
                                       : std::string());
    }
    if (auto* scroll = Widget<ScrollRect>("List")) scroll->SetVerticalNormalizedPosition(1);
}

void ImageFileListUI::Open(const std::string& entry) {
    if (entry.empty()) return;
    if (entry.back() == '/') {
        // The slash is only the list's mark and is cut off again: in "/home/a", the entry
        // "Pictures/" opens "/home/a/Pictures".
        List((fs::path(folder_) / entry.substr(0, entry.size() - 1)).string());
        return;
    }
    Finish((fs::path(folder_) / entry).string());
}

// An empty path means cancelled. The pick is released after it is settled, so a second call cannot
// answer it again.
void ImageFileListUI::Finish(const std::string& path) {
    if (pick_) {
        if (path.empty())
            pick_->Cancel();
        else
            pick_->Choose(path);
    }
    pick_.reset();
    Close();
}

void ImageFileListUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Up") {
        // At the root the parent is the root itself, so the button just lists it again.
        List(fs::path(folder_).parent_path().string());
    } else if (name == "Cancel") {
        Finish({});
    }
}

void ImageFileListUI::OnBackButtonPressed() {
    Finish({});
}

}  // namespace rv
