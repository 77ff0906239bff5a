// The statistics screen (screen resource "Stats"): the signed-in user's label and games, and the two
// leaderboards, by experience and by win percentage. Its parts are components that the template places:
// SetGameStats, SetTopTenGamesByXP, SetTopTenGamesPercent (one per win-percentage list) and ProfileLabelUI;
// ProfileDataLoader shows the own picture, level and ring wherever a template wants them. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/Task.h"
#include "platform/ui/Screen.h"

namespace rv {

class Image;
class Label;

class StatsUI : public Screen<StatsUI> {
public:
    static constexpr const char* Resource = "Stats";
    StatsUI() { registersForBack = true; }

    void OnButtonPressed(const std::string& buttonName) override;
    void OnBackButtonPressed() override;

private:
    void Back();
};

// The own games: every value reads "no games yet" until the own profile has finished games to show.
class SetGameStats : public Component {
public:
    // Games played, won, lost, the win percentage.
    std::vector<Label*> texts;
    void Awake() override;
};

// One leaderboard's rows (the children of "Rows", each with "Rank", "Name" and "Amount") and the label
// that stands in for them while there are none ("Empty").
struct LeaderboardRows {
    std::vector<Label*> ranks, names, amounts;
    std::vector<GameObject*> rows;
    Label* empty = nullptr;
    void Bind(GameObject* list);
    void ShowNone();
    // Fills row i with rank i + 1; rows beyond `count` are hidden.
    void Fill(size_t i, const std::string& name, const std::string& amount);
    void Finish(size_t count);
};

// One leaderboard of the screen. Every list shares one busy popup, which closes when the last reply is in.
class LeaderboardList : public Component {
public:
    static inline int CallCount = 0;
    static inline bool IsShowPopUp = false;
    // A list starts asking: the first one shows the busy popup.
    static void BeginFetch();
    // A reply came in: the last one closes the busy popup.
    static void EndFetch();

    LeaderboardRows rows;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

protected:
    virtual std::string Address() const = 0;
    // Fills the rows from a reply that arrived.
    virtual void Show(const std::string& body) = 0;

private:
    Task Fetch();
    bool fetching_ = false;
};

// The most experienced players ("/v2/highscores").
class SetTopTenGamesByXP : public LeaderboardList {
public:
    std::vector<Label*>& Ranks = rows.ranks;
    std::vector<Label*>& Names = rows.names;
    std::vector<Label*>& XPAmount = rows.amounts;

protected:
    std::string Address() const override;
    void Show(const std::string& body) override;
};

// The best win percentages ("/ApisList/TopTenScores"); the template sets `dataBy`, the list asked for.
class SetTopTenGamesPercent : public LeaderboardList {
public:
    int dataBy = 0;
    std::vector<Label*>& winners = rows.ranks;
    std::vector<Label*>& runners = rows.names;
    std::vector<Label*>& scores = rows.amounts;

protected:
    std::string Address() const override;
    void Show(const std::string& body) override;
};

// The signed-in user's name, picture, level, level progress and finished-games ring.
class ProfileLabelUI : public Component {
public:
    static inline ProfileLabelUI* Instance = nullptr;
    ProfileLabelUI() : instanceSlot_(this, Instance) {}

    Label* Name = nullptr;
    Image* Pic = nullptr;
    Label* Level = nullptr;
    Image* ProgressBar = nullptr;
    Image* State = nullptr;  // may be absent

    void Awake() override;
    void OnEnable() override { UpdateData(); }
    // Redraws the label; the name shows at once, the rest once the own picture and name are known.
    void UpdateData();

private:
    Task WaitAndDraw();
    TaskHandle drawing_;
    ClassInstance<ProfileLabelUI> instanceSlot_;
};

// Shows the own picture ("Pic"), level ("Level") and ring ("Ring") when it starts.
class ProfileDataLoader : public Component {
public:
    Image* pic = nullptr;
    Label* level = nullptr;
    Image* state = nullptr;
    void Start() override;
};

// Registers the components above for the templates.
void RegisterStatsComponents();

}  // namespace rv
