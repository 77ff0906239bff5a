// Sound through SDL_mixer: clips played from memory on up to 16 channels, one channel per named source.
// Main thread only.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Audio.h"

namespace rv {

class MixerAudio : public AudioDevice {
public:
    // None when no sound device opens (the game then plays silently).
    static std::unique_ptr<MixerAudio> Open();
    ~MixerAudio() override;
    void Play(const std::shared_ptr<const AudioClip>& clip, const std::string& source, float volume) override;
    void Stop(const std::string& source) override;

private:
    MixerAudio() = default;
    struct Chunk {
        std::shared_ptr<const AudioClip> clip;  // keeps the samples alive for the chunk
        Mix_Chunk* chunk;
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip);
    int ChannelFor(const std::string& source);
    std::map<const AudioClip*, Chunk> chunks_;
    std::map<std::string, int> channels_;
};

}  // namespace rv
