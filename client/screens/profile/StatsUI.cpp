/*
 * Runs the statistics screen: its buttons, the user's own figures, two leaderboards and the labels
 * that show the user's profile. A leaderboard binds its rows in Awake and starts Fetch in Start;
 * Fetch gets the reply from the address its subclass names and hands the body to that subclass's
 * Show, which fills rows from the top and then calls Finish. The fetches are counted so that lists
 * loading at the same time share one busy popup. The user's own figures and labels come from
 * Global::MyProfile instead of a request made here.
 */
#include "screens/profile/StatsUI.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/ScreensHooks.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/profile/MyAchievementsUI.h"
#include "screens/profile/ProfileWidgets.h"
#include "services/Api.h"
#include "services/ApiList.h"
#include "services/ApiUI.h"
#include "services/Global.h"

namespace rv {

namespace {

// Accepts a null root and gives null when the object or its label is missing, so callers can look
// up optional parts without checks of their own.
Label* LabelUnder(GameObject* root, const char* name) {
    GameObject* o = root ? root->FindDeep(name) : nullptr;
    return o ? o->GetComponent<Label>() : nullptr;
}
Image* ImageUnder(GameObject* root, const char* name) {
    GameObject* o = root ? root->FindDeep(name) : nullptr;
    return o ? o->GetComponent<Image>() : nullptr;
}

}  // namespace

// ---- the screen ----------------------------------------------------------------------------------------

void StatsUI::Back() {
    MainMenuUI::ShowUI();
    Close();
}

void StatsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Achievements") {
        MyAchievementsUI::ShowUI(&MainMenuUI::CallBackFun)->SetAchievementsUIValues(Global::MyProfile);
        Close();
    } else if (name == "Back") {
        Back();
    }
}

void StatsUI::OnBackButtonPressed() {
    Back();
}

// ---- the own games -------------------------------------------------------------------------------------

void SetGameStats::Awake() {
    // Takes the labels that sit directly on the children of "Values", in child order. That order
    // must be games played, wins, losses and win percentage, since the texts are assigned by
    // position.
    texts.clear();
    if (GameObject* values = gameObject()->FindDeep("Values"))
        for (size_t i = 0; i < values->childCount(); ++i)
            if (auto* l = values->child(i)->GetComponent<Label>()) texts.push_back(l);
    // Every label gets the "not available" text first; it stays when no game has been played or
    // when fewer than four labels were found.
    for (Label* l : texts)
        l->SetText(ui::T("TID_MatchesNotAvailable"));
    const ProfileInfo& me = *Global::MyProfile;
    if (me.noOfGamesPlayed <= 0 || texts.size() < 4) return;
    texts[0]->SetText(std::to_string(me.noOfGamesPlayed));
    texts[1]->SetText(std::to_string(me.CountOfWins));
    texts[2]->SetText(std::to_string(me.CountofLosses));
    texts[3]->SetText(WholeNumber(me.winPercentage) + "%");
}

// ---- leaderboards --------------------------------------------------------------------------------------

void LeaderboardRows::Bind(GameObject* list) {
    // The lists run in parallel: index i means the same row in each. A missing label is therefore
    // stored as null instead of being skipped, which would shift the later rows. With no container
    // the lists stay empty and Fill does nothing.
    ranks.clear();
    names.clear();
    amounts.clear();
    rows.clear();
    empty = LabelUnder(list, "Empty");
    GameObject* container = list ? list->FindDeep("Rows") : nullptr;
    if (!container) return;
    for (size_t i = 0; i < container->childCount(); ++i) {
        GameObject* row = container->child(i);
        rows.push_back(row);
        ranks.push_back(LabelUnder(row, "Rank"));
        names.push_back(LabelUnder(row, "Name"));
        amounts.push_back(LabelUnder(row, "Amount"));
    }
}

// One line says that there is nothing to list, in place of a screenful of rows that each say it.
void LeaderboardRows::ShowNone() {
    for (GameObject* r : rows)
        r->SetActive(false);
    if (empty) {
        empty->SetText(ui::T("TID_MatchesNotAvailable"));
        empty->gameObject()->SetActive(true);
    }
}

void LeaderboardRows::Fill(size_t i, const std::string& name, const std::string& amount) {
    // Entries beyond the rows the template provides are dropped. The index counts from 0 and the
    // rank shown from 1.
    if (i >= rows.size()) return;
    rows[i]->SetActive(true);
    ui::SetText(ranks[i], std::to_string(i + 1));
    ui::SetText(names[i], name);
    ui::SetText(amounts[i], amount);
}

// Called once after the last Fill with the number of entries. With 3 entries in 10 rows, rows 3 to
// 9 are hidden; with none, all rows are hidden and the "empty" line appears, with the text
// ShowNone gave it.
void LeaderboardRows::Finish(size_t count) {
    for (size_t i = count; i < rows.size(); ++i)
        rows[i]->SetActive(false);
    if (empty) empty->gameObject()->SetActive(count == 0);
}

void LeaderboardList::BeginFetch() {
    // Each call must be matched by one EndFetch. Only the first of several overlapping fetches
    // opens the popup.
    ++CallCount;
    if (!IsShowPopUp) {
        IsShowPopUp = true;
        Api::ShowBusy("TID_FetchingStats");
    }
}

void LeaderboardList::EndFetch() {
    // With two fetches under way, the first to end brings the count to 1 and leaves the popup
    // open; the second brings it to 0 and closes it.
    if (--CallCount > 0) return;
    CallCount = 0;
    IsShowPopUp = false;
    ApiUI::Clean();
}

void LeaderboardList::Awake() {
    rows.Bind(gameObject());
    // Until a reply has been shown, the list reads as having no entries. It also stays that way
    // when the request fails.
    rows.ShowNone();
}

void LeaderboardList::Start() {
    StartCoroutine(Fetch(), "Leaderboard");
}

// A list closed before its reply came still counts as answered, or the next screen's popup would never
// close.
void LeaderboardList::OnDestroy() {
    if (fetching_) EndFetch();
}

Task LeaderboardList::Fetch() {
    BeginFetch();
    fetching_ = true;
    HttpResponse r = co_await Api::Get(Address());
    // Cleared before EndFetch so that OnDestroy cannot count the same fetch a second time. Both
    // come before the reply is examined, so the popup closes even if the request failed or Show
    // throws.
    fetching_ = false;
    EndFetch();
    if (Api::Failed(r)) {
        Api::ShowConnectionMessage();
        co_return;
    }
    Show(r.body);
}

std::string SetTopTenGamesByXP::Address() const {
    return ApiList::HighScores;
}

void SetTopTenGamesByXP::Show(const std::string& body) {
    // The parsed reply stays in a local variable because the references below point into it.
    Api::Json reply = Api::ParseObject(body);
    const Api::Json& tables = Api::Require(Api::Envelope(reply), "tables");
    if (!tables.is_array() || tables.empty()) throw Api::ReplyError("\"tables\" is not a list with an entry");
    // The entries lie two lists deep: the first table's "data" holds a list whose first element is
    // the list of entries. That inner list may be empty, which ends in Finish(0), but an empty
    // "data" is an error.
    const Api::Json& data = Api::Require(tables[0], "data");
    if (!data.is_array() || data.empty() || !data[0].is_array())
        throw Api::ReplyError("\"data\" does not hold a list of entries");
    size_t n = 0;
    for (const Api::Json& e : data[0]) {
        if (n >= rows.rows.size()) break;
        rows.Fill(n++, Api::RequireText(e, "name"), Api::RequireText(e, "xp"));
    }
    rows.Finish(n);
}

std::string SetTopTenGamesPercent::Address() const {
    return ApiList::TopTenScores + "?DataBy=" + std::to_string(dataBy);
}

void SetTopTenGamesPercent::Show(const std::string& body) {
    Api::Json reply = Api::ParseObject(body);
    const Api::Json& env = Api::Envelope(reply);
    if (Api::ErrorOf(env)) {
        // "No data available" is an ordinary answer, so it raises no message and the list keeps
        // the empty state set in Awake. Any other error is reported to the user.
        const Api::Json* m = Api::Find(env, "Message");
        if (!m || Api::TextOf(*m) != "No data available") Api::ShowServerMessage();
        return;
    }
    const Api::Json& list = Api::Require(env, "UserPlayData");
    if (!list.is_array()) throw Api::ReplyError("\"UserPlayData\" is not a list");
    size_t n = 0;
    for (const Api::Json& e : list) {
        // Stops at ten entries even if the template has more rows, and earlier if it has fewer.
        if (n >= 10 || n >= rows.rows.size()) break;
        rows.Fill(n++, Api::RequireText(e, "Username"), Api::RequireText(e, "WinPercent"));
    }
    rows.Finish(n);
}

// ---- the own label -------------------------------------------------------------------------------------

void ProfileLabelUI::Awake() {
    Name = LabelUnder(gameObject(), "Name");
    Pic = ImageUnder(gameObject(), "Pic");
    Level = LabelUnder(gameObject(), "Level");
    ProgressBar = ImageUnder(gameObject(), "Fill");
    State = ImageUnder(gameObject(), "Ring");
}

void ProfileLabelUI::UpdateData() {
    if (!isActiveAndEnabled()) return;
    // Stops a drawing still waiting for the profile, so repeated updates never leave two of them
    // polling.
    if (drawing_.Running()) StopCoroutine(drawing_);
    drawing_ = StartCoroutine(WaitAndDraw(), "ProfileLabel");
}

Task ProfileLabelUI::WaitAndDraw() {
    auto known = [] { return !Global::MyProfile->userName.empty(); };
    // Shows the name as soon as it is known, without waiting for the picture. The loop below then
    // checks twice a second until both are there.
    if (known()) ui::SetText(Name, Global::MyProfile->userName);
    while (!known() || !Global::MyProfile->picture)
        co_await WaitForSeconds(0.5);
    // Taken only after the wait, so that no reference to the profile is held while the coroutine
    // is suspended.
    const ProfileInfo& me = *Global::MyProfile;
    ui::SetText(Name, me.userName);
    if (Pic) Pic->SetSprite(ProfilePicture(&me));
    ui::SetText(Level, std::to_string(me.currentLevel));
    // The progress is kept in percent and the bar takes a fraction: 45 fills it to 0.45.
    if (ProgressBar) ProgressBar->SetFillAmount(me.CurrentLevelProgress / 100);
    if (State) ShowFinishedGamesRing(State, me);
}

// Draws once from the profile as it stands, without the waiting that ProfileLabelUI does, so data
// arriving later is not picked up here.
void ProfileDataLoader::Start() {
    pic = ImageUnder(gameObject(), "Pic");
    level = LabelUnder(gameObject(), "Level");
    state = ImageUnder(gameObject(), "Ring");
    const ProfileInfo& me = *Global::MyProfile;
    if (pic) pic->SetSprite(ProfilePicture(&me));
    ui::SetText(level, std::to_string(me.currentLevel));
    if (state) ShowFinishedGamesRing(state, me);
}

void RegisterStatsComponents() {
    // Builds a factory for components that need no template fields. The std::type_identity
    // argument only carries the type, so no component has to be constructed to name it.
    auto plain = [](auto tag) {
        using T = typename decltype(tag)::type;
        return [](GameObject* o, const TemplateFields&) -> Component* { return o->AddComponent<T>(); };
    };
    Templates::RegisterComponent("SetGameStats", plain(std::type_identity<SetGameStats>{}));
    Templates::RegisterComponent("SetTopTenGamesByXP", plain(std::type_identity<SetTopTenGamesByXP>{}));
    Templates::RegisterComponent("ProfileLabelUI", plain(std::type_identity<ProfileLabelUI>{}));
    Templates::RegisterComponent("ProfileDataLoader", plain(std::type_identity<ProfileDataLoader>{}));
    Templates::RegisterComponent("SetTopTenGamesPercent",
                                 [](GameObject* o, const TemplateFields& f) -> Component* {
                                     auto* list = o->AddComponent<SetTopTenGamesPercent>();
                                     // Address reads this when Start launches the fetch, so it has
                                     // to be set before then; a template without the field gets 0.
                                     list->dataBy = f.GetInt("dataBy", 0);
                                     return list;
                                 });
}

}  // namespace rv
