/*
 * Fills the gold-card collection from the user's profile and shows how much of the reward period
 * is left. Start launches Load, which fetches the profile, then updates the bar and lights the
 * owned tiles. While the screen is enabled, a watched video leads through ActivateGCC to a new
 * period, and the bar is redrawn when that request calls back. IsRewardActive and
 * RewardPeriod::Left together decide between the offer and the active note.
 */
#include "screens/gold/GoldCardsUI.h"

#include "ads_analytics/AdsManager.h"
#include "ads_analytics/EventReportManager.h"
#include "ads_analytics/GameAnalyticManager.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/ads/HouseAdUI.h"
#include "screens/audio/SoundController.h"
#include "screens/common/InfoUI.h"
#include "screens/common/UiCommon.h"
#include "screens/gold/CardSelectionUI.h"
#include "screens/gold/GoldCardCongratulations.h"
#include "screens/gold/GoldCardNotifyPopUpUI.h"
#include "screens/menu/MainMenuUI.h"
#include "screens/profile/MyProfileUI.h"
#include "services/Api.h"
#include "services/ApiUI.h"
#include "services/Global.h"
#include "services/RewardPeriod.h"

namespace rv {

void GoldCardsUI::Awake() {
    Global::UnloadAssets();
    AcceptWindow = Child("AcceptWindow");
    activeNote_ = Child("ActiveNote");
    progressBar = Widget<Image>("ProgressBar");
    parentHearts = Child("Hearts");
    parentDiamond = Child("Diamonds");
    parentClubs = Child("Clubs");
    parentSpades = Child("Spades");
}

void GoldCardsUI::OnEnable() {
    if (AdsManager* ads = AdsManager::Instance) {
        ObjectRef self(gameObject());
        // The event can outlive this screen, so the listener finds the component again through an
        // ObjectRef instead of keeping a raw pointer.
        videoListener_ = ads->OnVideoWatch.AddListener([self] {
            if (GameObject* o = self.get())
                if (auto* ui = o->GetComponent<GoldCardsUI>()) ui->ActivateGCC();
        });
    }
    ScreenBase::OnEnable();
}

void GoldCardsUI::OnDisable() {
    if (AdsManager* ads = AdsManager::Instance; ads && videoListener_)
        ads->OnVideoWatch.RemoveListener(videoListener_);
    // Zero stands for no listener, which keeps a second disable from removing the same id again.
    videoListener_ = 0;
    ScreenBase::OnDisable();
}

void GoldCardsUI::Start() {
    // Signed out over it (from the profile it opens, or by the server): the next user must not find this
    // collection.
    StartCoroutine(ui::CloseWhenSignedOut(this), "CloseWhenSignedOut");
    StartCoroutine(Load(), "GoldCardsLoad");
}

Task GoldCardsUI::Load() {
    Api::ShowBusy("TID_FetchingData");
    // The fetch is awaited before the bar and the card list are read, so both work from the
    // refreshed profile. Without a Global instance the data already held is used.
    if (Global* g = Global::Instance) co_await g->FetchProfile(Global::MyProfile, false, {});
    UpdateProgressBar();
    goldCards = Global::GetListGoldenCards();
    listCards.clear();
    // The four suit rows are flattened into one list, so a card is matched by tile name alone,
    // whatever row it is in.
    for (GameObject* parent : {parentHearts, parentDiamond, parentClubs, parentSpades})
        if (parent)
            for (auto& tile : parent->children())
                listCards.push_back(tile.get());
    for (const GoldCard& card : goldCards) {
        for (GameObject* tile : listCards) {
            if (tile->name() != card.Name) continue;
            if (auto* img = tile->GetComponent<Image>()) {
                Color c = img->color;
                // Only the alpha changes, so the tile keeps its tint. Tiles of cards the user does
                // not own are not touched.
                c.a = 1;
                img->SetColor(c);
            }
            // The badge is the tile's first child. A count of 1 only lights the tile, while a
            // count of 3 also shows a badge reading "3".
            if (card.Count >= 2 && tile->childCount() > 0) {
                GameObject* badge = tile->children()[0].get();
                badge->SetActive(true);
                ui::SetText(FindWidget<Label>(badge, "Text"), std::to_string(card.Count));
            }
        }
    }
    loaded_ = true;
    // The busy notice stays half a second longer, with the filled collection already behind it.
    co_await WaitForSeconds(0.5);
    ApiUI::Clean();
}

// The first SetActive follows the stored flag, and the remaining time can then overrule it: when
// no period is left, the flag is cleared, the offer is shown and the bar is emptied. With half the
// period left, Left gives 0.5 and the bar is half full.
void GoldCardsUI::UpdateProgressBar() {
    ui::SetActive(AcceptWindow, !IsRewardActive);
    std::optional<float> left = RewardPeriod::Left();
    if (!left) {
        IsRewardActive = false;
        ui::SetActive(AcceptWindow, true);
        if (progressBar) progressBar->SetFillAmount(0);
    } else if (progressBar) {
        progressBar->SetFillAmount(*left);
    }
    // Comes last because it mirrors the final state of AcceptWindow: the note shows when the offer
    // is hidden or the window does not exist.
    ui::SetActive(activeNote_, !AcceptWindow || !AcceptWindow->activeSelf());
}

void GoldCardsUI::ActivateGCC() {
    if (!Global::Instance) return;
    ObjectRef self(gameObject());
    // The answer may arrive after the screen has closed, so the callback checks the object before
    // it redraws the bar.
    Global::Instance->SetReward([self] {
        if (GameObject* o = self.get())
            if (auto* ui = o->GetComponent<GoldCardsUI>()) ui->UpdateProgressBar();
    });
}

void GoldCardsUI::Back() {
    MainMenuUI::ShowUI();
    Close();
}

void GoldCardsUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Back") {
        Back();
    } else if (name == "Info") {
        InfoUI::ShowUI();
        GameAnalyticManager::Send("GoldCard:Info");
    } else if (name == "Profile") {
        EventReportManager::Send("Profile");
        // Over the collection, which is there again when the profile closes.
        MyProfileUI::ShowUI();
        GameAnalyticManager::Send("GoldCard:Profile");
    } else if (name == "AdsVideo") {
        if (AdsManager* ads = AdsManager::Instance) ads->ShowRewardedAd();
        GameAnalyticManager::Send("GoldCard:ShowRewardedAd");
    }
}

// Also registers the house ad, so a caller needs no separate RegisterHouseAd call for it.
void RegisterGoldCardScreens() {
    RegisterScreen<GoldCardsUI>("GoldCardsUI");
    RegisterScreen<GoldCardNotifyPopUpUI>("GoldCardNotifyPopUpUI");
    RegisterScreen<CardSelectionUI>("CardSelectionUI");
    RegisterComponentType<InitGoldenCards>("InitGoldenCards");
    RegisterComponentType<GoldCardCongratulations>("GoldCardCongratulations");
    RegisterHouseAd();
}

}  // namespace rv
