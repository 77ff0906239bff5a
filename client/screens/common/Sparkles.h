// A burst of gold sparkles drawn by code: small stars that fly out from the centre of their object, turn
// and fade, over and over while the effect plays. Stopping lets the sparkles in flight finish; Clear hides
// them at once. Main thread only.
#pragma once

#include <vector>

#include "platform/GameObject.h"

namespace rv {

class Image;

class Sparkles : public Component {
public:
    int count = 24;
    float radius = 260;     // how far a sparkle flies
    float lifetime = 1.4f;  // seconds of one sparkle's flight
    float size = 26;

    void Awake() override;
    void Update() override;
    void Play();
    void Stop() { playing_ = false; }
    // Stops and hides every sparkle.
    void Clear();
    bool isPlaying() const { return playing_; }
    // Sparkles still visible.
    int VisibleCount() const;

private:
    struct Spark {
        Image* image = nullptr;
        float angle = 0;
        float age = -1;  // below 0: waiting to start
        float speed = 1;
    };
    void Launch(Spark& s, float delay);
    std::vector<Spark> sparks_;
    bool playing_ = false;
};

void RegisterSparkles();

}  // namespace rv
