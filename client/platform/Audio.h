// Sound playback: clips of PCM samples played from memory at a volume on named sources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rv {

// Mono 16-bit PCM at the device rate.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<int16_t> samples;
    double Seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
};

class AudioDevice {
public:
    struct Played {
        std::string clip;
        std::string source;
        float volume;
    };
    virtual ~AudioDevice() = default;
    // Plays `clip` once on `source`; a source plays one clip at a time (a new one replaces the old).
    virtual void Play(const std::shared_ptr<const AudioClip>& clip, const std::string& source, float volume) = 0;
    virtual void Stop(const std::string& source) = 0;
    // Every play so far, in order (tests read what was played and how loud).
    const std::vector<Played>& history() const { return history_; }
    void ClearHistory() { history_.clear(); }

protected:
    void Record(const std::string& clip, const std::string& source, float volume) {
        if (history_.size() > 4096) history_.erase(history_.begin(), history_.begin() + 2048);
        history_.push_back({clip, source, volume});
    }

private:
    std::vector<Played> history_;
};

// No sound output: records what would have been played.
class SilentAudio : public AudioDevice {
public:
    void Play(const std::shared_ptr<const AudioClip>& clip, const std::string& source, float volume) override {
        Record(clip ? clip->name : std::string(), source, volume);
    }
    void Stop(const std::string&) override {}
};

}  // namespace rv
