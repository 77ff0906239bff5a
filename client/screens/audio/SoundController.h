// The sound controller: every sound effect of the game, on its source, at its volume. One instance lives
// from start-up to the end of the process. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/GameObject.h"

namespace rv {

// A named player of one clip at a time: a new clip on the same source cuts off the one playing.
class AudioSource {
public:
    AudioSource(std::string name, float vol) : volume(vol), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    float volume = 1;  // the source's own volume
    std::shared_ptr<const AudioClip> clip;
    // Plays `c` at `vol` (the source's clip and volume when not given).
    void Play(const std::shared_ptr<const AudioClip>& c, float vol) const;
    void Play() const { Play(clip, volume); }

private:
    std::string name_;
};

struct SoundLink {
    std::string name;
    std::shared_ptr<const AudioClip> sound;
    float volume = 1;
};

class SoundController : public Component {
public:
    static inline SoundController* instance = nullptr;

    // Creates the controller's object (kept across scene changes) unless one exists; returns the live one.
    static SoundController* Create();

    std::vector<SoundLink> sounds;
    std::vector<SoundLink> musics;
    std::shared_ptr<AudioSource> soundSource, musicSource, ButtonSource, ChatNotifySource, SpecialSource,
        GetGoldCardSource;
    // The sources that have played a sound effect or music.
    std::vector<std::weak_ptr<AudioSource>> soundList, musicList;

    SoundController();
    ~SoundController() override;
    void Awake() override;

    // The button click, at the button source's own volume (the sound switch does not silence it).
    void ButtonClick();
    // A game event's sound on the shared special source: a new one cuts off the one playing.
    void PlaySpecialSound(const std::string& name);
    void PlayChatNotificationSound();
    // The gold-card sound, at its source's own volume.
    void PlayGoldCardReceive();
    // Plays the effect `name` on `source` at the sound switch's volume times the effect's own volume.
    void PlaySound(const std::string& name, const std::shared_ptr<AudioSource>& source);

    // The sound switch: on sets both volumes to 1, off to 0, and stores them in the preferences at once.
    static void SetSoundSwitch(bool on);
    static bool SoundSwitchOn();

private:
    const SoundLink* Find(const std::string& name);
    void Remember(const std::shared_ptr<AudioSource>& source);
};

// The button click of every screen's handler; silent while there is no sound controller.
inline void PlayButtonClick() {
    if (SoundController::instance) SoundController::instance->ButtonClick();
}

}  // namespace rv
