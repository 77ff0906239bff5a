/*
 * Effects are played by name through a small set of named sources. Awake registers the controller
 * and fills a table of names and volumes; PlaySound looks a name up there, has the clip
 * synthesised on first use, scales its volume by the sound switch and passes it to the source. The
 * button click and gold-card sounds bypass the table and keep their clip on their own source. The
 * switch lives in Global and is mirrored to the preferences.
 */
#include "screens/audio/SoundController.h"

#include "platform/Application.h"
#include "platform/Prefs.h"
#include "screens/audio/SoundSynth.h"
#include "services/Global.h"

namespace rv {

// `vol` is used as it stands; the source's own volume counts only through the overload without
// arguments.
void AudioSource::Play(const std::shared_ptr<const AudioClip>& c, float vol) const {
    if (!c || !Application::instance) return;
    Application::instance->audio().Play(c, name_, vol);
}

SoundController* SoundController::Create() {
    if (instance) return instance;
    GameObject* o = GameObject::Create("SoundController");
    GameObject::DontDestroyOnLoad(o);
    return o->AddComponent<SoundController>();
}

SoundController::SoundController() {
    // These volumes matter to ButtonClick and PlayGoldCardReceive, which play the source as it is;
    // PlaySound passes its own volume instead.
    soundSource = std::make_shared<AudioSource>("Sound", 1.f);
    musicSource = std::make_shared<AudioSource>("Music", 1.f);
    // Clicks sit under the game's effects; the gold-card sparkle is a reward and may stand out.
    ButtonSource = std::make_shared<AudioSource>("Button", 0.5f);
    ChatNotifySource = std::make_shared<AudioSource>("ChatNotify", 1.f);
    SpecialSource = std::make_shared<AudioSource>("Special", 1.f);
    GetGoldCardSource = std::make_shared<AudioSource>("GoldCard", 0.8f);
}

SoundController::~SoundController() {
    // A duplicate being destroyed must not clear the pointer to the live controller.
    if (instance == this) instance = nullptr;
}

void SoundController::Awake() {
    // A second controller stops here with an empty table, so PlaySound on it does nothing.
    if (instance && instance != this) return;
    instance = this;
    if (!gameObject()->parent()) GameObject::DontDestroyOnLoad(gameObject());
    // Relative loudness of the effects: the frequent ones (deal, play) quieter than the rare ones.
    const std::pair<const char*, float> levels[] = {
        {"CardShuffle", 0.8f}, {"CardDeal", 0.55f},
        {"Betting", 0.8f},     {"Pass", 0.7f},
        {"YourTurn", 0.8f},    {"YourTurnReminder", 0.7f},
        {"CardTurn", 0.75f},   {"ChatNotificationSounds", 0.7f},
        {"WinGame", 1.f},      {"LoseGame", 1.f},
        {"LevelUp", 1.f},      {"AchievementUnlock", 1.f},
        {"Popup", 0.8f},
    };
    // Clearing first keeps a repeated Awake from listing the effects twice.
    sounds.clear();
    // The clips are made on first use: a headless run that plays nothing pays nothing.
    for (auto& [name, vol] : levels)
        sounds.push_back({name, nullptr, vol});
}

// Returns null for a name not in the table. The result points into `sounds`, so it must not be
// held across a change to that vector.
const SoundLink* SoundController::Find(const std::string& name) {
    for (auto& s : sounds) {
        if (s.name != name) continue;
        if (!s.sound) s.sound = synth::SynthesizeEffect(name);
        return &s;
    }
    return nullptr;
}

// Keeps one weak entry for a source, so the list does not prolong its life. Slots of sources that
// are gone are reused before the list grows.
void SoundController::Remember(const std::shared_ptr<AudioSource>& source) {
    for (auto& w : soundList)
        if (w.lock() == source) return;
    for (auto& w : soundList)
        if (w.expired()) {
            w = source;
            return;
        }
    soundList.push_back(source);
}

void SoundController::PlaySound(const std::string& name, const std::shared_ptr<AudioSource>& source) {
    const SoundLink* link = Find(name);
    if (!link || !source) return;
    // With the switch on, CardDeal plays at 1 x 0.55; with it off the clip is still sent, at
    // volume 0.
    source->Play(link->sound, Global::SoundValue * link->volume);
    Remember(source);
}

void SoundController::ButtonClick() {
    // Made at the first click and kept on the source for later ones.
    if (!ButtonSource->clip) ButtonSource->clip = synth::SynthesizeEffect("ButtonClick");
    ButtonSource->Play();
}
void SoundController::PlaySpecialSound(const std::string& name) {
    PlaySound(name, SpecialSource);
}
void SoundController::PlayChatNotificationSound() {
    PlaySound("ChatNotificationSounds", ChatNotifySource);
}
void SoundController::PlayGoldCardReceive() {
    if (!GetGoldCardSource->clip) GetGoldCardSource->clip = synth::SynthesizeEffect("GoldCard");
    GetGoldCardSource->Play();
}

void SoundController::SetSoundSwitch(bool on) {
    Global::MusicValue = Global::SoundValue = on ? 1.f : 0.f;
    // Without an application the new values still hold for this run; they are just not stored.
    if (!Application::instance) return;
    Prefs& p = Application::instance->prefs();
    p.SetFloat("SoundValue", Global::SoundValue);
    p.SetFloat("MusicValue", Global::MusicValue);
    p.Save();
}

bool SoundController::SoundSwitchOn() {
    return Global::MusicValue >= 1;
}

}  // namespace rv
