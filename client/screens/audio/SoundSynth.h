// The game's sound effects, synthesised by our own code when the sound controller starts: card swishes and
// clicks, the shuffle riffle, chimes, a low tone for a lost game, a soft pop for chat, and the rest.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace rv::synth {

constexpr int kRate = 44100;

// The names of every effect SynthesizeEffect knows (the sound controller's table).
const std::vector<std::string>& EffectNames();
// The named effect, or none for an unknown name. The same name always gives the same samples.
std::shared_ptr<AudioClip> SynthesizeEffect(const std::string& name);

}  // namespace rv::synth
