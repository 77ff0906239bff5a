#include "screens/ads/HouseAdUI.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/Resources.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Template.h"
#include "screens/ads/HouseAdService.h"
#include "screens/art/CardArt.h"
#include "screens/audio/SoundController.h"
#include "screens/common/UiCommon.h"

namespace rv {

namespace {

// Where the four seats of the film's table sit, from the user's seat round to the right-hand opponent.
const Vec2 kSeats[4] = {{0, -165}, {-420, 0}, {0, 165}, {420, 0}};
// The trick: one trump from each seat; the user's is the gold ace.
struct TrickCard {
    int suit, face;
    bool gold;
};
const TrickCard kTrick[4] = {{0, 1, true}, {0, 12, false}, {0, 5, false}, {1, 5, false}};

float Ease(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

std::string Countdown(int seconds) {
    std::string text = ui::T("TID_HouseAdCountdown");
    if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(seconds));
    return text;
}

}  // namespace

// ---- the film ------------------------------------------------------------------------------------------

GameObject* HouseAdFilm::MakeCard(const std::string& name, const std::string& sprite) {
    GameObject* o = GameObject::Create(name, gameObject());
    o->rect().sizeDelta = {96, 134};
    auto* img = o->AddComponent<Image>();
    img->SetSprite(Resources::GetSprite(sprite));
    img->raycastTarget = false;
    return o;
}

void HouseAdFilm::Awake() {
    // Three cards to each seat, dealt from the middle in the game's order.
    for (int i = 0; i < 12; ++i)
        dealt_.push_back(MakeCard("Dealt" + std::to_string(i), art::kCardBack));
    goldGlow_ = GameObject::Create("GoldGlow", gameObject());
    goldGlow_->rect().sizeDelta = {220, 240};
    auto* glow = goldGlow_->AddComponent<Image>();
    glow->SetSprite(Resources::GetSprite(art::kTurnGlow));
    glow->raycastTarget = false;
    for (int i = 0; i < 4; ++i) {
        const TrickCard& c = kTrick[i];
        trick_.push_back(MakeCard("Trick" + std::to_string(i), art::CardSpriteName(c.suit, c.face, c.gold)));
    }
    GameObject* cap = GameObject::Create("Caption", gameObject());
    cap->rect().sizeDelta = {600, 50};
    cap->rect().anchoredPosition = {0, -70};
    caption_ = cap->AddComponent<Label>();
    caption_->fontSize = 30;
    caption_->bold = true;
    caption_->wrap = false;
    caption_->bestFit = true;
    caption_->raycastTarget = false;
    caption_->SetColor({1, 0.87f, 0.4f, 1});
    SetTime(0);
}

void HouseAdFilm::SetTime(double seconds) {
    if (seconds == time_) return;
    time_ = seconds;
    const float t = float(std::fmod(seconds, kCycle));
    // 0-3 s: the deal; each card leaves the middle a quarter second after the one before.
    for (size_t i = 0; i < dealt_.size(); ++i) {
        int seat = int(i % 4);
        float start = 0.25f * float(i);
        float k = Ease((t - start) / 0.35f);
        Vec2 spread = {float(int(i / 4) - 1) * 26.f, 0};
        if (seat % 2) spread = {0, float(int(i / 4) - 1) * 26.f};
        RectTransform& r = dealt_[i]->rect();
        r.anchoredPosition = Lerp({0, 0}, {kSeats[seat].x + spread.x, kSeats[seat].y + spread.y}, k);
        r.rotationZ = seat % 2 ? 90.f * k : 0.f;
        dealt_[i]->SetActive(t >= start && t < 9.5f);
    }
    // 3.5-7 s: each seat plays its trump into the middle; 7.5-8.5 s: the user's seat takes the trick.
    for (size_t i = 0; i < trick_.size(); ++i) {
        float start = 3.5f + 0.8f * float(i);
        float k = Ease((t - start) / 0.5f);
        Vec2 middle = {float(int(i) % 2 == 0 ? 0 : (i == 1 ? -60 : 60)), float(i == 0   ? -50
                                                                               : i == 2 ? 50
                                                                                        : 0)};
        Vec2 at = Lerp(kSeats[i], middle, k);
        float take = Ease((t - 7.5f) / 1.f);
        at = Lerp(at, kSeats[0], take);
        RectTransform& r = trick_[i]->rect();
        r.anchoredPosition = at;
        float s = 1 + 0.25f * (1 - take) * (i == 0 ? Ease((t - start) / 0.5f) : 0.f);
        r.localScale = {s, s};
        trick_[i]->SetActive(t >= start && t < 9.5f);
    }
    // The gold card glows from the moment it lands until the trick is taken.
    bool glowing = t >= 4.0f && t < 8.5f;
    goldGlow_->SetActive(glowing);
    if (glowing) {
        goldGlow_->rect().anchoredPosition = trick_[0]->rect().anchoredPosition;
        float pulse = 1 + 0.08f * std::sin(float(seconds) * 6.f);
        goldGlow_->rect().localScale = {pulse, pulse};
    }
    caption_->SetText(t >= 8.5f ? ui::T("TID_HouseAdCaption") : std::string());
    GameObject::MarkDirty();
}

// ---- the screen ----------------------------------------------------------------------------------------

bool HouseAdUI::CanShow() {
    return World::Current() && World::Current()->FindObject("UIRoot");
}

HouseAdUI* HouseAdUI::ShowUI() {
    HouseAdUI* ui = Screen<HouseAdUI>::ShowUI();
    ui::BringToFront(ui->gameObject());
    return ui;
}

void HouseAdUI::Awake() {
    // The film moves from its first frame on; without this a virtual clock would jump ahead before it starts.
    if (Application::instance) Application::instance->RequestFrames();
    countdownText = Widget<Label>("CountdownText");
    noteText = Widget<Label>("NoteText");
    closeLabel = Widget<Label>("CloseLabel");
    progressBar = Widget<Image>("ProgressBar");
    film = Widget<HouseAdFilm>("Film");
}

void HouseAdUI::Start() {
    ShowProgress();
    StartCoroutine(Run(), "HouseAd");
}

Task HouseAdUI::Run() {
    if (HouseAdService::current) HouseAdService::current->ReportOpened();
    while (elapsed_ < HouseAdService::kLength) {
        co_await NextFrame();
        if (HouseAdService::current && HouseAdService::current->paused()) continue;
        elapsed_ = std::min(HouseAdService::kLength, elapsed_ + double(Time::deltaTime()));
        ShowProgress();
    }
    watched_ = true;
    ShowProgress();
    if (HouseAdService::current) HouseAdService::current->ReportWatched();
    // The table goes on moving until the user closes the ad.
    for (;;) {
        co_await NextFrame();
        elapsed_ += double(Time::deltaTime());
        if (film) film->SetTime(elapsed_);
    }
}

void HouseAdUI::ShowProgress() {
    if (film) film->SetTime(elapsed_);
    if (progressBar) progressBar->SetFillAmount(float(elapsed_ / HouseAdService::kLength));
    if (watched_) {
        ui::SetText(countdownText, ui::T("TID_HouseAdRewardEarned"));
        ui::SetText(noteText, ui::T("TID_HouseAdRewardNote"));
        ui::SetText(closeLabel, ui::T("TID_HouseAdContinue"));
    } else {
        int left = int(std::ceil(HouseAdService::kLength - elapsed_ - 1e-9));
        ui::SetText(countdownText, Countdown(std::max(left, 0)));
        ui::SetText(noteText, ui::T("TID_HouseAdCloseNote"));
        ui::SetText(closeLabel, ui::T("TID_HouseAdClose"));
    }
}

void HouseAdUI::OnButtonPressed(const std::string& name) {
    PlayButtonClick();
    if (name == "Close") Close();
}

void HouseAdUI::OnDestroy() {
    // Closed by its button, the back key or a change of scene: the ad has ended in every case.
    if (!reportedClose_ && HouseAdService::current) HouseAdService::current->ReportClosed();
    reportedClose_ = true;
    ScreenBase::OnDestroy();
}

void RegisterHouseAd() {
    RegisterScreen<HouseAdUI>("HouseAdUI");
    RegisterComponentType<HouseAdFilm>("HouseAdFilm");
}

}  // namespace rv
