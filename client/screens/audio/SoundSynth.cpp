/*
 * Sound effects are computed from formulas instead of being loaded from recordings. Each entry in
 * the Makers table creates a Buffer, mixes in bells, tones, swishes and knocks at chosen times,
 * and hands it to Finish, which sets the loudness, fades the ends and converts to 16-bit samples.
 * The generators add to what is already there, so layers may overlap freely, and they stop at the
 * buffer's end. Noise is seeded with fixed numbers, so a name gives the same samples each time.
 */
#include "screens/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace rv::synth {

namespace {

constexpr float kTwoPi = 6.2831853f;

// A float buffer that effects are mixed into, turned into 16-bit samples at the end.
struct Buffer {
    std::vector<float> s;
    explicit Buffer(float seconds) : s(size_t(seconds * kRate), 0.f) {}
    // Serves for positions and for lengths alike; a negative time counts as 0.
    size_t At(float t) const { return size_t(std::max(0.f, t) * kRate); }
};

// Deterministic white noise, so an effect sounds the same every time it is made.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    float Next() {
        // The unsigned arithmetic wraps at 32 bits, which is part of the generator.
        state_ = state_ * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they are the least random ones of such a generator.
        // The remaining 24 bits map to a range from -1 to just under 1.
        return float(state_ >> 8) / float(1u << 23) - 1.f;
    }

private:
    uint32_t state_;
};

// A two-pole resonant band-pass (state-variable filter) for shaping noise into swishes and clicks.
class BandPass {
public:
    BandPass(float freq, float q) { Set(freq, q); }
    void Set(float freq, float q) {
        // The cap at a sixth of the sample rate holds f_ to at most 2 sin(30°) = 1, which keeps
        // the filter stable. The running state is left alone, so Swish can retune the filter
        // between samples without a jump.
        f_ = 2 * std::sin(3.14159265f * std::min(freq, kRate / 6.f) / kRate);
        q_ = 1 / q;
    }
    float Run(float x) {
        // The order matters: low_ takes the previous band_, and the new low_ then enters `high`,
        // which updates band_.
        low_ += f_ * band_;
        float high = x - low_ - q_ * band_;
        band_ += f_ * high;
        return band_;
    }

private:
    float f_ = 0, q_ = 1, low_ = 0, band_ = 0;
};

// A bell-like note: a few inharmonic partials that die away at their own rates.
void Bell(Buffer& b, float start, float freq, float length, float gain) {
    static const float ratios[] = {1.f, 2.0f, 2.76f, 4.07f};
    static const float levels[] = {1.f, 0.45f, 0.25f, 0.12f};
    static const float decays[] = {1.f, 1.6f, 2.4f, 3.5f};
    size_t i0 = b.At(start), n = b.At(length);
    for (size_t i = 0; i < n && i0 + i < b.s.size(); ++i) {
        float t = float(i) / kRate;
        // A 4 ms rise avoids a click at the onset. In the decay below, the fundamental falls to
        // e^-4, about 2 %, by the end of the note, and the higher partials die sooner.
        float attack = std::min(1.f, t / 0.004f);
        float v = 0;
        for (int k = 0; k < 4; ++k)
            v +=
                levels[k] * std::sin(kTwoPi * freq * ratios[k] * t) * std::exp(-t * decays[k] * 4.f / length);
        b.s[i0 + i] += gain * attack * v;
    }
}

// A soft tone with a gentle attack and release (triangle-ish: the fundamental and two odd harmonics).
void Tone(Buffer& b, float start, float freq, float length, float gain, float endFreq = 0) {
    size_t i0 = b.At(start), n = b.At(length);
    float phase = 0;
    if (endFreq <= 0) endFreq = freq;
    for (size_t i = 0; i < n && i0 + i < b.s.size(); ++i) {
        float t = float(i) / kRate, u = t / length;
        float f = freq + (endFreq - freq) * u;
        // The phase is summed sample by sample because the frequency may slide; computing it as
        // frequency times time would bend the pitch wrongly.
        phase += kTwoPi * f / kRate;
        float env = std::min(1.f, t / 0.02f) * std::pow(1 - u, 1.5f);
        // The first three terms of a triangle wave's series, with alternating signs and weights 1,
        // 1/9 and 1/25.
        float v = std::sin(phase) - std::sin(3 * phase) / 9.f + std::sin(5 * phase) / 25.f;
        b.s[i0 + i] += gain * env * v;
    }
}

// A burst of band-passed noise: the sound of a card sliding (long) or snapping (short).
void Swish(Buffer& b, float start, float length, float fromFreq, float toFreq, float gain, uint32_t seed) {
    Noise noise(seed);
    BandPass bp(fromFreq, 1.2f);
    size_t i0 = b.At(start), n = b.At(length);
    for (size_t i = 0; i < n && i0 + i < b.s.size(); ++i) {
        float u = float(i) / float(n);
        bp.Set(fromFreq + (toFreq - fromFreq) * u, 1.2f);
        // Quick rise, longer fall.
        float env = u < 0.25f ? u / 0.25f : std::pow(1 - (u - 0.25f) / 0.75f, 2.f);
        b.s[i0 + i] += gain * env * bp.Run(noise.Next());
    }
}

// A short decaying sine: a knock or a click.
void Knock(Buffer& b, float start, float freq, float decay, float gain, float endFreq = 0) {
    // After six time constants the knock is down to e^-6, about 0.25 %, so stopping there is
    // inaudible.
    size_t i0 = b.At(start), n = b.At(decay * 6);
    float phase = 0;
    if (endFreq <= 0) endFreq = freq;
    for (size_t i = 0; i < n && i0 + i < b.s.size(); ++i) {
        float t = float(i) / kRate;
        // The pitch approaches endFreq at the same rate as the sound dies: for the button click,
        // from 2400 towards 1500, it is about 1831 after one decay time.
        float f = endFreq + (freq - endFreq) * std::exp(-t / decay);
        phase += kTwoPi * f / kRate;
        b.s[i0 + i] += gain * std::sin(phase) * std::exp(-t / decay) * std::min(1.f, t / 0.0008f);
    }
}

std::shared_ptr<AudioClip> Finish(const std::string& name, Buffer& b, float peak) {
    float m = 0;
    for (float v : b.s)
        m = std::max(m, std::fabs(v));
    // The loudest sample is brought to `peak`, so the gains in a recipe only balance its layers
    // against each other. If they add up to 1.25 and the peak is 0.5, the scale is 0.4. A silent
    // buffer gets 0 instead of a division by zero.
    float scale = m > 0 ? peak / m : 0;
    // Short fades at both ends so that no effect starts or stops with a click.
    size_t fade = std::min<size_t>(b.s.size() / 4, 88);
    // The fade is at most a quarter of the buffer, so the two ends never overlap, even in a very
    // short effect.
    for (size_t i = 0; i < fade; ++i) {
        float g = float(i) / float(fade);
        b.s[i] *= g;
        b.s[b.s.size() - 1 - i] *= g;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = kRate;
    clip->samples.resize(b.s.size());
    // The clamp comes before the conversion, as a value beyond full scale would not fit 16 bits.
    for (size_t i = 0; i < b.s.size(); ++i)
        clip->samples[i] = int16_t(std::lround(std::clamp(b.s[i] * scale, -1.f, 1.f) * 32767.f));
    return clip;
}

// Note frequencies by semitones from A4.
float Note(int semitonesFromA4) {
    // Twelve semitones double the frequency: Note(12) is 880 Hz and Note(3) about 523 Hz.
    return 440.f * std::pow(2.f, float(semitonesFromA4) / 12.f);
}
// Semitones above A4, ready for Note; adding 12 to one goes up an octave.
constexpr int C5 = 3, E5 = 7, G5 = 10, C6 = 15, E6 = 19, G6 = 22, C7 = 27, A5 = 12, D6 = 17;

using Maker = std::function<std::shared_ptr<AudioClip>(const std::string&)>;

// Built at the first call and then kept. An effect added here must also get a row in
// SoundController::Awake before PlaySound can find it by name.
const std::map<std::string, Maker>& Makers() {
    static const std::map<std::string, Maker> makers = {
        {"ButtonClick",
         [](const std::string& n) {
             Buffer b(0.06f);
             Knock(b, 0, 2400, 0.006f, 0.8f, 1500);
             Swish(b, 0, 0.02f, 5000, 3000, 0.3f, 11);
             return Finish(n, b, 0.5f);
         }},
        {"CardDeal",
         [](const std::string& n) {
             Buffer b(0.16f);
             Swish(b, 0, 0.12f, 1800, 5200, 1.f, 21);
             // The knock falls just before the 0.12 s slide ends, as the card landing.
             Knock(b, 0.105f, 900, 0.008f, 0.5f, 500);
             return Finish(n, b, 0.6f);
         }},
        {"CardTurn",
         [](const std::string& n) {
             Buffer b(0.2f);
             Swish(b, 0, 0.09f, 1200, 3800, 0.8f, 31);
             Knock(b, 0.07f, 220, 0.03f, 0.9f, 140);
             Swish(b, 0.07f, 0.04f, 3000, 2000, 0.6f, 32);
             return Finish(n, b, 0.7f);
         }},
        {"CardShuffle",
         [](const std::string& n) {
             // A riffle: the clicks of the two halves falling together, fast in the middle, then the
             // bridge that squares the pack.
             Buffer b(1.05f);
             float t = 0.02f;
             for (int i = 0; i < 34; ++i) {
                 // u runs from 0 to 1 over the 34 clicks, so the gap shrinks from 28 ms at the
                 // ends to about 12 ms in the middle.
                 float u = float(i) / 33.f;
                 float gap = 0.028f - 0.016f * std::sin(3.14159265f * u);
                 // Pitch cycles through three values and loudness through two, and each click has
                 // its own seed, so that neighbours do not sound alike.
                 Swish(b, t, 0.018f, 2600 + 900 * float(i % 3), 4200, 0.55f + 0.2f * float(i % 2),
                       100 + uint32_t(i));
                 t += gap;
             }
             // By now t is about 0.64 s, so the bridge ends near 0.89 s and the final knock near
             // 1.01 s, inside the 1.05 s buffer. More clicks or wider gaps need a longer buffer.
             Swish(b, t + 0.03f, 0.22f, 900, 2600, 0.9f, 99);
             Knock(b, t + 0.22f, 180, 0.025f, 0.5f, 120);
             return Finish(n, b, 0.6f);
         }},
        {"Betting",
         [](const std::string& n) {
             // Two chips clacking.
             Buffer b(0.22f);
             Knock(b, 0, 1900, 0.01f, 0.8f, 1700);
             Knock(b, 0, 2900, 0.006f, 0.4f);
             Knock(b, 0.07f, 2100, 0.012f, 0.6f, 1800);
             Knock(b, 0.07f, 3300, 0.005f, 0.3f);
             return Finish(n, b, 0.55f);
         }},
        {"Pass",
         [](const std::string& n) {
             // A soft knuckle tap on the cloth.
             Buffer b(0.25f);
             Knock(b, 0, 320, 0.03f, 1.f, 200);
             Swish(b, 0, 0.05f, 700, 400, 0.3f, 41);
             return Finish(n, b, 0.5f);
         }},
        {"YourTurn",
         [](const std::string& n) {
             Buffer b(1.0f);
             Bell(b, 0, Note(E6), 0.8f, 0.6f);
             Bell(b, 0.13f, Note(A5 + 12), 0.85f, 0.6f);
             return Finish(n, b, 0.55f);
         }},
        {"YourTurnReminder",
         [](const std::string& n) {
             Buffer b(0.9f);
             Bell(b, 0, Note(A5 + 12), 0.35f, 0.5f);
             Bell(b, 0.16f, Note(A5 + 12), 0.7f, 0.5f);
             return Finish(n, b, 0.45f);
         }},
        {"ChatNotificationSounds",
         [](const std::string& n) {
             // A soft pop: a sine that jumps up in pitch and dies fast.
             Buffer b(0.16f);
             // Here endFreq is above the starting pitch, so the glide goes upward.
             Knock(b, 0, 520, 0.03f, 1.f, 1100);
             return Finish(n, b, 0.5f);
         }},
        {"GoldCard",
         [](const std::string& n) {
             // Sparkle: a quick high arpeggio with shimmer.
             Buffer b(1.2f);
             const int notes[] = {C6, E6, G6, C7, E6 + 12};
             for (int i = 0; i < 5; ++i)
                 Bell(b, 0.07f * float(i), Note(notes[i]), 0.7f, 0.45f);
             Swish(b, 0, 0.6f, 7000, 9000, 0.12f, 51);
             return Finish(n, b, 0.55f);
         }},
        {"WinGame",
         [](const std::string& n) {
             Buffer b(1.8f);
             const int notes[] = {C5, E5, G5, C6};
             for (int i = 0; i < 4; ++i)
                 Bell(b, 0.14f * float(i), Note(notes[i]), 1.2f, 0.5f);
             // These two join the C6 struck at 0.42 s, while it still rings, to close on a full
             // chord.
             Bell(b, 0.6f, Note(E6), 1.1f, 0.3f);
             Bell(b, 0.6f, Note(G6), 1.1f, 0.3f);
             return Finish(n, b, 0.6f);
         }},
        {"LoseGame",
         [](const std::string& n) {
             // Three low falling tones.
             Buffer b(1.6f);
             Tone(b, 0, Note(-14), 0.45f, 0.7f);                // G3
             Tone(b, 0.38f, Note(-17), 0.45f, 0.7f);            // E3
             Tone(b, 0.76f, Note(-21), 0.8f, 0.8f, Note(-22));  // C3, sagging
             return Finish(n, b, 0.6f);
         }},
        {"LevelUp",
         [](const std::string& n) {
             Buffer b(1.4f);
             const int notes[] = {G5, C6, E6, G6, C7};
             for (int i = 0; i < 5; ++i)
                 Bell(b, 0.09f * float(i), Note(notes[i]), 0.9f, 0.45f);
             return Finish(n, b, 0.6f);
         }},
        {"AchievementUnlock",
         [](const std::string& n) {
             Buffer b(1.3f);
             // Three notes of a major chord, 20 ms apart, so they sound strummed rather than
             // struck together.
             Bell(b, 0, Note(D6), 1.1f, 0.4f);
             Bell(b, 0.02f, Note(D6 + 4), 1.1f, 0.35f);
             Bell(b, 0.04f, Note(D6 + 7), 1.1f, 0.35f);
             Swish(b, 0, 0.5f, 6000, 9000, 0.1f, 61);
             return Finish(n, b, 0.55f);
         }},
        {"Popup",
         [](const std::string& n) {
             Buffer b(0.3f);
             Knock(b, 0, 660, 0.035f, 0.8f, 700);
             // Half as high again as the first knock. Its six decay times would last until 0.32 s,
             // so the 0.3 s buffer cuts the tail and the fade in Finish smooths the end.
             Knock(b, 0.08f, 990, 0.04f, 0.8f, 1000);
             return Finish(n, b, 0.5f);
         }},
    };
    return makers;
}

}  // namespace

// Collected once from the map, so the names come in alphabetical order.
const std::vector<std::string>& EffectNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (auto& [name, m] : Makers())
            v.push_back(name);
        return v;
    }();
    return names;
}

// Computes a new clip at each call and caches nothing, so callers should keep the result, as
// SoundController does. An unknown name gives null.
std::shared_ptr<AudioClip> SynthesizeEffect(const std::string& name) {
    auto it = Makers().find(name);
    return it == Makers().end() ? nullptr : it->second(name);
}

}  // namespace rv::synth
