/*
 * Shows the signed-in user's profile and lets them edit the bio. Awake finds the widgets and
 * requests the details if they are not loaded, and Start either draws at once or waits for
 * achievementLoaded behind a busy popup. All drawing reads Global::MyProfile in RefreshProfile,
 * which other screens also reach through Refresh after changing the picture. Every end of bio
 * editing, by the field, the Back button or the back key, goes through OnTypedBio.
 */
#include "screens/profile/MyProfileUI.h"

#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/ui/Widgets.h"
#include "screens/ScreensHooks.h"
#include "screens/account/DeleteUserPopup.h"
#include "screens/account/LogOutUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/gold/GoldCardsUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/profile/ChoosePictureUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/ProfileWidgets.h"
#include "screens/profile/StatsUI.h"
#include "services/Api.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

void MyProfileUI::Awake() {
    Global::UnloadAssets();
    DP = Widget<Image>("DP");
    nameText = Widget<Label>("Name");
    bioInputField = Widget<InputField>("Bio");
    bioPlaceHolder = Widget<Label>("BioPlaceholder");
    level = Widget<Label>("LevelValue");
    levelProgress = Widget<Image>("LevelFill");
    WinP = Widget<Label>("WinPValue");
    TotalGames = Widget<Label>("TotalGamesValue");
    CountOfWins = Widget<Label>("WinsValue");
    CountOfLosses = Widget<Label>("LossesValue");
    CurrXp = Widget<Label>("XpValue");
    AgressionMeter = Child("Needle");
    state = Widget<Image>("Ring");

    // The bio stays read-only until the edit button calls ActiveInputField.
    if (bioInputField) bioInputField->interactable = false;
    const ProfilePtr& me = Global::MyProfile;
    ui::SetText(level, std::to_string(me->currentLevel));
    // The progress is a percentage and the fill a fraction: 45 fills 0.45 of the bar.
    if (levelProgress) levelProgress->SetFillAmount(me->CurrentLevelProgress / 100);
    // Only requests the details. Start sees the same flag unset and waits for it before the full
    // redraw.
    if (!me->achievementLoaded && Global::Instance) Global::Instance->CallFetchProfileEvent(me);
}

void MyProfileUI::Start() {
    StartCoroutine(ui::CloseWhenSignedOut(this), "CloseWhenSignedOut");
    if (Global::MyProfile->achievementLoaded)
        RefreshProfile();
    else
        StartCoroutine(WaitForProfile(), "WaitForProfile");
}

Task MyProfileUI::WaitForProfile() {
    co_await NextFrame();
    Api::ShowBusy("TID_FetchingData");
    // The profile is read anew at each test, so the flag of the current object counts even if
    // Global::MyProfile has been replaced meanwhile.
    co_await WaitUntil([] { return Global::MyProfile->achievementLoaded; });
    ApiUI::Clean();
    RefreshProfile();
}

void MyProfileUI::RefreshProfile() {
    // A copy of the pointer, not a reference, keeps this one profile alive for the whole redraw.
    const ProfilePtr me = Global::MyProfile;
    if (DP) DP->SetSprite(ProfilePicture(me.get()));
    if (ProfileLabelUI::Instance) ProfileLabelUI::Instance->UpdateData();
    if (me->bio.empty()) {
        // With an empty bio the box is not overwritten. OnTypedBio makes it read-only and, for a
        // signed-in user, takes over text that already stands in it.
        OnTypedBio();
    } else if (bioInputField) {
        bioInputField->SetTextWithoutNotify(me->bio);
        if (bioPlaceHolder) bioPlaceHolder->gameObject()->SetActive(false);
    }
    // Users without a name are shown by their user name.
    ui::SetText(nameText, me->name.empty() ? me->userName : me->name);
    ui::SetText(WinP, WholeNumber(me->winPercentage) + "%");
    ui::SetText(TotalGames, std::to_string(me->noOfGamesPlayed));
    ui::SetText(CountOfWins, std::to_string(me->CountOfWins));
    ui::SetText(CountOfLosses, std::to_string(me->CountofLosses));
    SetAgressionMeter(AgressionMeter, me->Agression);
    ui::SetText(CurrXp, WholeNumber(me->CurrentXpPoints) + "/" + WholeNumber(me->NextLevelAt));
    ShowFinishedGamesRing(state, *me);
    ui::SetText(level, std::to_string(me->currentLevel));
    if (levelProgress) levelProgress->SetFillAmount(me->CurrentLevelProgress / 100);
}

void MyProfileUI::ActiveInputField() {
    if (!bioInputField) return;
    // The box is made editable before it is given the focus, as Awake and OnTypedBio leave it
    // read-only.
    bioInputField->interactable = true;
    bioInputField->ActivateInputField();
}

void MyProfileUI::OnTypedBio() {
    if (!bioInputField) return;
    const ProfilePtr& me = Global::MyProfile;
    // Calling this twice is harmless: the first call stores the text, so the second finds no
    // difference and sends nothing. Without a sign-in the text is not stored, but the box is still
    // locked.
    if (bioInputField->text() != me->bio && Global::IsLoggedIn()) {
        me->bio = bioInputField->text();
        if (Global::Instance) Global::Instance->CallUpdateProfileEvent(me, false);
    }
    bioInputField->interactable = false;
    bioInputField->DeactivateInputField();
}

void MyProfileUI::OnDeleteUserAccount() {
    EventReportManager::Send("DeleteUser");
    GameAnalyticManager::Send("Account:Delete");
    DeleteUserPopup::ShowUI();
}

void MyProfileUI::OnInputEndEdit(const std::string& fieldName, const std::string&) {
    // The text passed in is not needed, since OnTypedBio reads the box itself.
    if (fieldName == "Bio") OnTypedBio();
}

void MyProfileUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "LogOut") {
        LogOutUI::ShowUI();
    } else if (name == "ChangeProfilePic") {
        ChooseProfilePicUI::ShowUI();
    } else if (name == "Achievements") {
        EventReportManager::Send("Achievements");
        // No exit callback is needed because this screen stays open beneath the achievements.
        MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(Global::MyProfile);
    } else if (name == "EditBio") {
        ActiveInputField();
    } else if (name == "DeleteAccount") {
        OnDeleteUserAccount();
    } else if (name == "Back") {
        // Must come before Close, while the box still exists, or an edit in progress would be
        // lost.
        OnTypedBio();
        Close();
    }
}

void MyProfileUI::OnBackButtonPressed() {
    // Over the offline table the way back is the table itself, and over the gold-card collection the
    // collection; elsewhere in the menus it is the main menu.
    if (Application::instance && Application::instance->activeScene() == Global::SceneList[1] &&
        !GoldCardsUI::IsShown())
        MainMenuUI::ShowUI();
    OnTypedBio();
    Close();
}

}  // namespace rv
