/*
 * Fills the view of one achievement from its level. The registered factory creates the component
 * and copies the name and the description lists from the template, Awake finds the labels and
 * images to write to, and SetMedals then draws a level into them. SetMedals passes over widgets
 * that were not found, so Awake has to run first for anything to appear. The name ties a view to
 * its title through the index shared by the two tables.
 */
#include "screens/profile/SetAchievementsUI.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "services/Global.h"

namespace rv {

// The order must match TitleTids entry for entry, as an index found here is used there: "Full
// House" is 8 and picks "TID_FullHouse".
const std::array<const char*, 11> SetAchievementsUI::DisplayNames = {
    "Ace",           "Unstoppable", "The Winner", "Player",  "X3 Winstreak", "X5 Winstreak",
    "X10 Winstreak", "The Loser",   "Full House", "Homerun", "Forcer"};

const std::array<const char*, 11> SetAchievementsUI::TitleTids = {
    "TID_Ace",         "TID_Unstoppable", "TID_Winner",       "TID_Player",
    "TID_X3Winstreak", "TID_X5Winstreak", "TID_X10Winstreak", "TID_TheLoser",
    "TID_FullHouse",   "TID_HomeRun",     "TID_Forcer"};

// The comparison is exact, including case and spaces, so a template must spell the name just as
// the table does.
int SetAchievementsUI::IndexOfName(const std::string& name) {
    for (size_t i = 0; i < DisplayNames.size(); ++i)
        if (name == DisplayNames[i]) return int(i);
    return -1;
}

std::string SetAchievementsUI::LevelNumeral(int value) {
    static const char* numerals[] = {"I", "II", "III", "IV", "V", "VI", "VI"};
    // The range check keeps the index inside the seven entries; any other level gives an empty
    // text.
    return value >= 0 && value <= 6 ? numerals[value] : "";
}

void SetAchievementsUI::Awake() {
    auto label = [&](const char* child) -> Label* {
        GameObject* o = gameObject()->FindDeep(child);
        return o ? o->GetComponent<Label>() : nullptr;
    };
    nameOfAchievement = label("Title");
    infoOfAchievement = label("Info");
    // Cleared first so that a second run would not list the medals twice. The order of the row's
    // children becomes the order in which SetMedals lights them.
    medals.clear();
    if (GameObject* row = gameObject()->FindDeep("Medals"))
        for (size_t i = 0; i < row->childCount(); ++i)
            if (GameObject* m = row->child(i)->FindDeep("Medal")) medals.push_back(m->GetComponent<Image>());
    if (GameObject* fill = gameObject()->FindDeep("Fill")) imageFillBar = fill->GetComponent<Image>();
}

// An unknown name leaves the title as it was, while the description, medals and bar are still
// updated.
void SetAchievementsUI::SetMedals(int value, float fillValue, bool isPopup) {
    int index = IndexOfName(name);
    if (index >= 0 && nameOfAchievement)
        nameOfAchievement->SetText(Global::Text(TitleTids[size_t(index)]) + " " + LevelNumeral(value));
    // For a language other than these two the pointer stays null and the label keeps the text it
    // already has.
    const std::vector<std::string>* texts = Global::CurrentLanguage == "English"   ? &discription
                                            : Global::CurrentLanguage == "Swedish" ? &discriptionSwedish
                                                                                   : nullptr;
    if (texts && infoOfAchievement && !texts->empty() && value >= 0) {
        // A level past the end of the list falls back to entry 5. With six texts, level 6 shows
        // the last one; with four texts, level 4 also tries entry 5, which the next check rejects,
        // so the label stays unchanged.
        size_t i = size_t(value) < texts->size() ? size_t(value) : 5;
        if (i < texts->size()) infoOfAchievement->SetText((*texts)[i]);
    }
    // At level 2 the achievements screen lights medals 0 and 1, and the popup lights 0 to 2. The
    // loop also switches the remaining medals off, so a view can be drawn again with a lower
    // level.
    int shown = value + (isPopup ? 1 : 0);
    for (size_t j = 0; j < medals.size(); ++j)
        if (medals[j]) medals[j]->gameObject()->SetActive(int(j) < shown);
    if (imageFillBar) imageFillBar->SetFillAmount(fillValue);
}

void RegisterSetAchievementsUI() {
    Templates::RegisterComponent("SetAchievementsUI",
                                 [](GameObject* o, const TemplateFields& f) -> Component* {
                                     // The fields can be filled after the component is added
                                     // because Awake reads none of them; they only have to be
                                     // there before SetMedals.
                                     auto* view = o->AddComponent<SetAchievementsUI>();
                                     view->name = f.GetString("name", "");
                                     auto texts = [&](const char* key) {
                                         const nlohmann::json& list = f.Raw(key);
                                         // A null entry counts as an empty list, for which
                                         // SetMedals leaves the description alone.
                                         if (list.is_null()) return std::vector<std::string>{};
                                         if (!list.is_array())
                                             f.Fail(std::string("'") + key + "' must be a list of texts");
                                         std::vector<std::string> out;
                                         for (const auto& t : list) {
                                             if (!t.is_string())
                                                 f.Fail(std::string("'") + key + "' must be a list of texts");
                                             out.push_back(t.get<std::string>());
                                         }
                                         return out;
                                     };
                                     view->discription = texts("discription");
                                     view->discriptionSwedish = texts("discriptionSwedish");
                                     return view;
                                 });
}

}  // namespace rv
