/*
 * Plays in-memory clips through SDL_mixer. Open sets up the device; Play then looks up a cached
 * chunk for the clip and the channel of its source, and Stop halts that channel.
 */
#include "platform/media/MixerAudio.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Log.h"

namespace rv {

std::unique_ptr<MixerAudio> MixerAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Errorf("No sound: ", SDL_GetError());
        return nullptr;
    }
    // Mono 16-bit at 44100 Hz. ChunkFor loads samples without conversion, so clips must already
    // have this format.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) {
        Log::Errorf("No sound: ", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    return std::unique_ptr<MixerAudio>(new MixerAudio());
}

MixerAudio::~MixerAudio() {
    // Playback stops first, so that no channel reads a chunk being freed.
    Mix_HaltChannel(-1);
    for (auto& [p, c] : chunks_)
        Mix_FreeChunk(c.chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::Play(const std::shared_ptr<const AudioClip>& clip, const std::string& source, float volume) {
    Record(clip ? clip->name : std::string(), source, volume);
    if (!clip || clip->samples.empty()) return;
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    int ch = ChannelFor(source);
    // Volume is clamped to 0..1 and scaled: 0.5 becomes 64 of 128.
    Mix_Volume(ch, int(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
    Mix_PlayChannel(ch, chunk, 0);
}

void MixerAudio::Stop(const std::string& source) {
    if (auto it = channels_.find(source); it != channels_.end()) Mix_HaltChannel(it->second);
}

Mix_Chunk* MixerAudio::ChunkFor(const std::shared_ptr<const AudioClip>& clip) {
    if (auto it = chunks_.find(clip.get()); it != chunks_.end()) return it->second.chunk;
    Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(clip->samples.data())),
                                     Uint32(clip->samples.size() * sizeof(int16_t)));
    // Holding the clip also keeps its address, the map key, from being reused by another clip.
    if (c) chunks_[clip.get()] = {clip, c};
    return c;
}

int MixerAudio::ChannelFor(const std::string& source) {
    if (auto it = channels_.find(source); it != channels_.end()) return it->second;
    // Must match the 16 channels allocated in Open. The seventeenth source gets 16 % 16 = 0 and
    // shares channel 0.
    int ch = int(channels_.size()) % 16;
    channels_[source] = ch;
    return ch;
}

}  // namespace rv
