/*
 * Shows another player's profile and offers to block, report or befriend them.
 * ShowProfileOfOpponent either draws the profile it gets or fetches it first; both ways end in
 * SetData, which fills the widgets, remembers the profile for the buttons and starts the
 * friendship check. Answers from the server can arrive after the screen has closed, so the
 * callbacks keep an ObjectRef and look the screen up again before touching it.
 */
#include "screens/profile/OpponentProfileUI.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "screens/ScreensHooks.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/friends/ReportAbuseUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/ProfileWidgets.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/FriendsHandler.h"
#include "services/Global.h"

namespace rv {

void OpponentProfileUI::Awake() {
    DPOfOpponent = Widget<Image>("DP");
    nameOfOpponent = Widget<Label>("Name");
    bioOfOpponent = Widget<Label>("BioText");
    placeHolderBio = Widget<Label>("BioPlaceholder");
    WinP = Widget<Label>("WinPValue");
    TotalGames = Widget<Label>("TotalGamesValue");
    finishedGamesPercent = Widget<Label>("FinishedValue");
    CountOfWins = Widget<Label>("WinsValue");
    CountOfLosses = Widget<Label>("LossesValue");
    LevelProgress = Widget<Image>("LevelFill");
    LevelText = Widget<Label>("LevelValue");
    AgressionMeter = Child("Needle");
    state = Widget<Image>("Ring");
    blockerText = Widget<Label>("BlockLabel");
    AddFriend = Child("AddFriend");
}

void OpponentProfileUI::ShowProfileOfOpponent(std::shared_ptr<ProfileInfo> profile, bool fetchData) {
    // The own profile is refused by pointer and also by user id, as a second object may describe
    // the same user.
    if (!profile || profile == Global::MyProfile || profile->userId == Global::MyProfile->userId) return;
    ui::SetText(blockerText, ui::T("TID_Loading"));
    if (!fetchData) {
        SetData(profile);
        return;
    }
    // Ends an earlier fetch or friendship check, whose late answer would otherwise be applied to
    // the newly requested profile.
    StopAllCoroutines();
    StartCoroutine(FetchAndShow(std::move(profile)), "FetchOpponent");
}

Task OpponentProfileUI::FetchAndShow(std::shared_ptr<ProfileInfo> profile) {
    if (!Global::Instance) co_return;
    ApiUI::ShowUI()->SetResponseMessage("Fetch Data", true);
    // The callback below holds this by reference, so it must not run once this coroutine's frame
    // is gone. The flag is how the code after the wait learns whether a profile was delivered.
    bool shown = false;
    ObjectRef self(gameObject());
    Task fetch = Global::Instance->FetchOpponent(
        profile,
        [self, &shown](const ProfilePtr& p) {
            shown = true;
            if (GameObject* o = self.get())
                if (auto* ui = o->GetComponent<OpponentProfileUI>()) ui->SetData(p);
        },
        false);
    co_await fetch;
    // The fetch gives up silently when the server cannot be reached; the busy popup must not stay.
    if (!shown) {
        ApiUI::Clean();
        Api::ShowConnectionMessage();
    }
}

void OpponentProfileUI::SetData(const std::shared_ptr<ProfileInfo>& profile) {
    if (!profile) return;
    // Stored first because all the buttons act on this profile, and BlockOrUnblock compares
    // against it when its answer comes.
    profileInfo = profile;
    const ProfileInfo& p = *profile;
    if (DPOfOpponent) DPOfOpponent->SetSprite(ProfilePicture(&p));
    ui::SetText(nameOfOpponent, p.name.empty() ? p.userName : p.name);
    // Hidden even for an empty bio, which then shows as a blank text.
    if (placeHolderBio) placeHolderBio->gameObject()->SetActive(false);
    ui::SetText(bioOfOpponent, p.bio);
    ui::SetText(WinP, WholeNumber(p.winPercentage));
    ui::SetText(TotalGames, std::to_string(p.noOfGamesPlayed));
    // Zero is shown as a dash instead of a number.
    ui::SetText(finishedGamesPercent,
                p.finishedGamesPercentage == 0 ? " - " : WholeNumber(p.finishedGamesPercentage));
    ui::SetText(CountOfWins, std::to_string(p.CountOfWins));
    ui::SetText(CountOfLosses, std::to_string(p.CountofLosses));
    if (LevelProgress) LevelProgress->SetFillAmount(p.CurrentLevelProgress / 100);
    ui::SetText(LevelText, std::to_string(p.currentLevel));
    SetAgressionMeter(AgressionMeter, p.Agression);
    ShowFinishedGamesRing(state, p);
    // The label names what the button will do, so a blocked user gets the unblock text. It also
    // replaces the loading text.
    ui::SetText(blockerText, ui::T(p.IsBlocked ? "TID_UnBlock" : "TID_Block"));
    StartCoroutine(CheckFriendship(p.userId), "CheckFriendship");
}

// The add-friend button goes when the shown user is a friend already.
Task OpponentProfileUI::CheckFriendship(std::string shownUserId) {
    // The user id is taken by value because this coroutine is suspended here and the caller's
    // string may be gone when it resumes.
    HttpResponse r = co_await Api::Get(ApiList::GetFriendList + Global::MyProfile->userId + "/friends");
    // When the request fails the add-friend button simply stays as it is.
    if (Api::Failed(r)) {
        ApiUI::Clean();
        co_return;
    }
    // Expects a body like {"Response": {"Error": false, "CustomFriendData": [{"UserId": "42"}]}}.
    // Each missing or mistyped level yields a null pointer, so the single test below catches them
    // all. An Error field that is absent counts as a failure too.
    auto reply = Api::TryParseObject(r.body);
    const Api::Json* env = reply ? Api::Find(*reply, "Response") : nullptr;
    const Api::Json* error = env && env->is_object() ? Api::Find(*env, "Error") : nullptr;
    const Api::Json* friends = env && env->is_object() ? Api::Find(*env, "CustomFriendData") : nullptr;
    if (!error || Api::BoolOf(*error) != false || !friends || !friends->is_array()) {
        Api::ShowServerMessage();
        co_return;
    }
    ApiUI::Clean();
    for (const Api::Json& f : *friends) {
        // An entry that is no object or has no id is skipped without spoiling the rest of the
        // list.
        const Api::Json* id = f.is_object() ? Api::Find(f, "UserId") : nullptr;
        if (id && Api::TextOf(*id) == shownUserId) ui::SetActive(AddFriend, false);
    }
}

void OpponentProfileUI::BlockOrUnblock() {
    if (!profileInfo || !Global::Instance) return;
    Api::ShowBusy("TID_Loading");
    ObjectRef self(gameObject());
    // Holding the profile itself keeps it alive until the answer and makes the change land on the
    // user who was asked about, even if the screen has moved on to another one.
    ProfilePtr shown = profileInfo;
    auto done = [self, shown](bool ok) {
        ApiUI::Clean();
        // A failed request changes nothing; the player is told so instead of being left at the busy popup.
        if (!ok) {
            Api::ShowConnectionMessage();
            return;
        }
        // Flipped only after the server agreed. The direction was fixed when the request was sent,
        // so an unblocked user becomes blocked and the other way round.
        shown->IsBlocked = !shown->IsBlocked;
        GameObject* o = self.get();
        auto* screen = o ? o->GetComponent<OpponentProfileUI>() : nullptr;
        // The label is changed only if the screen still exists and still shows this same profile.
        if (screen && screen->profileInfo == shown)
            ui::SetText(screen->blockerText, ui::T(shown->IsBlocked ? "TID_UnBlock" : "TID_Block"));
    };
    if (shown->IsBlocked)
        Global::Instance->SendUnblockUser(shown->userId, done);
    else
        Global::Instance->SendBlockUser(shown->userId, done);
}

void OpponentProfileUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    // The spelling has to match the name the button reports, letter for letter.
    if (name == "Achievemnts") {
        // Before a profile has arrived the achievements screen opens unfilled, since it ignores a
        // null profile.
        MyAchievementsUI::ShowUI(nullptr)->SetAchievementsUIValues(profileInfo);
    } else if (name == "Report") {
        if (!profileInfo) return;
        // A user id that cannot be read as a number is reported as 0.
        ReportAbuseUI::ShowUI()->oponentId = Api::ParseInt(profileInfo->userId).value_or(0);
    } else if (name == "Block") {
        BlockOrUnblock();
    } else if (name == "AddFriend") {
        if (!profileInfo || !FriendsHandler::instance) return;
        ObjectRef self(gameObject());
        // The button goes when the callback runs, not at the press, and only if the screen is
        // still there.
        FriendsHandler::instance->CallAddFriendEvent(profileInfo->userId, [self] {
            GameObject* o = self.get();
            if (auto* screen = o ? o->GetComponent<OpponentProfileUI>() : nullptr)
                ui::SetActive(screen->AddFriend, false);
        });
    } else if (name == "Cancel") {
        Close();
    }
}

}  // namespace rv
