// The sound controller's volume rules, the sound switch, and the synthesised effects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "client/screens/ScreensTestSupport.h"
#include "platform/Audio.h"
#include "platform/Prefs.h"
#include "screens/audio/SoundController.h"
#include "screens/audio/SoundSynth.h"
#include "services/Global.h"

using namespace rv;

namespace {

// Drives the sound controller inside a running application and judges each sound by the audio
// device's play history. A test plays something through the controller, then compares the newest
// history entry with the clip, source and volume it expects. The sound switch is static and
// outlives the controller, so the fixture turns it back on after each test. The settings go to a
// temporary directory, which a second preference store can open to see what was really stored. The
// synthesiser's test needs no application and looks at raw samples.
struct SoundFixture : ::testing::Test {
    std::string dir = test::TempDir("sound");
    // Members are initialised in the order they are declared, and this lambda reads dir, so dir
    // must stay above app.
    Application app{[this] {
        AppOptions o = test::Options("sound-app");
        o.configDir = dir;
        return o;
    }()};
    SoundController* sc = nullptr;
    void SetUp() override {
        sc = SoundController::Create();
        app.RunFrame();
        // Whatever played while the controller was made and during the first frame is dropped, so
        // a test can take an empty history to mean that nothing has played.
        app.audio().ClearHistory();
    }
    void TearDown() override { SoundController::SetSoundSwitch(true); }
    // The history must not be empty here, so callers first assert that it has grown.
    const AudioDevice::Played& Last() { return app.audio().history().back(); }
    // Looks the effect up by name in the controller's own list. An unknown name marks the test as
    // failed but lets it run on, with -1 as the volume.
    float EffectVolume(const std::string& name) {
        for (auto& s : sc->sounds)
            if (s.name == name) return s.volume;
        ADD_FAILURE() << "no effect " << name;
        return -1;
    }
};

TEST_F(SoundFixture, EveryEventPlaysOnItsSourceAtItsVolumeAndTheSwitchSilencesOnlyEffects) {
    struct Case {
        const char* what;
        std::function<void(SoundController*)> play;
        const char* clip;
        const char* source;
        // False for the two sounds whose expected volume is their source's own, whatever the
        // switch says.
        bool followsSwitch;
    } cases[] = {
        {"button", [](SoundController* s) { s->ButtonClick(); }, "ButtonClick", "Button", false},
        {"gold card", [](SoundController* s) { s->PlayGoldCardReceive(); }, "GoldCard", "GoldCard", false},
        {"chat", [](SoundController* s) { s->PlayChatNotificationSound(); }, "ChatNotificationSounds",
         "ChatNotify", true},
        {"shuffle", [](SoundController* s) { s->PlaySpecialSound("CardShuffle"); }, "CardShuffle", "Special",
         true},
        {"deal", [](SoundController* s) { s->PlaySpecialSound("CardDeal"); }, "CardDeal", "Special", true},
        {"bid", [](SoundController* s) { s->PlaySpecialSound("Betting"); }, "Betting", "Special", true},
        {"pass", [](SoundController* s) { s->PlaySpecialSound("Pass"); }, "Pass", "Special", true},
        {"turn", [](SoundController* s) { s->PlaySpecialSound("YourTurn"); }, "YourTurn", "Special", true},
        {"reminder", [](SoundController* s) { s->PlaySpecialSound("YourTurnReminder"); }, "YourTurnReminder",
         "Special", true},
        {"card", [](SoundController* s) { s->PlaySpecialSound("CardTurn"); }, "CardTurn", "Special", true},
        {"win", [](SoundController* s) { s->PlaySpecialSound("WinGame"); }, "WinGame", "Special", true},
        {"lose", [](SoundController* s) { s->PlaySpecialSound("LoseGame"); }, "LoseGame", "Special", true},
        {"level", [](SoundController* s) { s->PlaySpecialSound("LevelUp"); }, "LevelUp", "Special", true},
        {"achievement", [](SoundController* s) { s->PlaySpecialSound("AchievementUnlock"); },
         "AchievementUnlock", "Special", true},
        {"popup", [](SoundController* s) { s->PlaySpecialSound("Popup"); }, "Popup", "Special", true},
    };
    for (bool on : {true, false}) {
        SoundController::SetSoundSwitch(on);
        for (auto& c : cases) {
            size_t before = app.audio().history().size();
            c.play(sc);
            // Exactly one play is required in both switch positions: a silenced effect still
            // enters the history, at volume 0. This is an assertion because Last() would otherwise
            // return the previous case's entry.
            ASSERT_EQ(app.audio().history().size(), before + 1) << c.what;
            EXPECT_EQ(Last().clip, c.clip) << c.what;
            EXPECT_EQ(Last().source, c.source) << c.what;
            float expected;
            if (!c.followsSwitch) {
                expected = std::string(c.source) == "Button" ? sc->ButtonSource->volume
                                                             : sc->GetGoldCardSource->volume;
            } else {
                // An effect with a volume of 0.8 is expected at 1 * 0.8 = 0.8 with the switch on
                // and at 0 * 0.8 = 0 with it off.
                expected = (on ? 1.f : 0.f) * EffectVolume(c.clip);
            }
            EXPECT_FLOAT_EQ(Last().volume, expected) << c.what << (on ? " on" : " off");
            if (!c.followsSwitch) {
                EXPECT_GT(Last().volume, 0.f) << c.what << " must sound with the switch off";
            }
        }
    }
    // The sources that played effects are listed once each.
    std::set<std::string> listed;
    // The list holds weak pointers, so entries whose source is gone are skipped. The thirteen
    // effects played twice make 26 plays, yet just two sources may be listed; a second entry with
    // the same name makes insert() return false.
    for (auto& w : sc->soundList)
        if (auto s = w.lock()) {
            EXPECT_TRUE(listed.insert(s->name()).second) << s->name();
        }
    EXPECT_EQ(listed, (std::set<std::string>{"Special", "ChatNotify"}));
}

TEST_F(SoundFixture, UnknownEffectPlaysNothing) {
    sc->PlaySpecialSound("NoSuchSound");
    EXPECT_TRUE(app.audio().history().empty());
}

TEST_F(SoundFixture, SoundSwitchIsStoredAndReadBack) {
    SoundController::SetSoundSwitch(false);
    EXPECT_FALSE(SoundController::SoundSwitchOn());
    {
        Prefs stored(dir);
        // The fallback of -1 differs from both switch values, so a key that was never written
        // fails the test instead of passing as 0.
        EXPECT_FLOAT_EQ(stored.GetFloat("SoundValue", -1), 0.f);
        EXPECT_FLOAT_EQ(stored.GetFloat("MusicValue", -1), 0.f);
    }
    // The values in memory are set to 1 first, so the 0 expected below can come only from the
    // stored settings.
    Global::SoundValue = Global::MusicValue = 1;
    Global::ReadStoredSettings();
    EXPECT_FLOAT_EQ(Global::SoundValue, 0.f);
    SoundController::SetSoundSwitch(true);
    Prefs stored(dir);
    EXPECT_FLOAT_EQ(stored.GetFloat("SoundValue", -1), 1.f);
}

TEST(SoundSynthTest, EffectsAreDistinctShortClickFreeAndRepeatable) {
    std::set<std::vector<int16_t>> distinct;
    for (const std::string& name : synth::EffectNames()) {
        auto clip = synth::SynthesizeEffect(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_EQ(clip->name, name);
        EXPECT_GT(clip->Seconds(), 0.03) << name;
        EXPECT_LT(clip->Seconds(), 2.0) << name;
        int peak = 0;
        // Samples are widened to int before abs(), because the magnitude of -32768 does not fit in
        // 16 bits. The peak must lie between 8000 and 32000, which leaves some room below the
        // 16-bit limit of 32767.
        for (int16_t s : clip->samples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 8000) << name << " is too quiet";
        EXPECT_LT(peak, 32000) << name << " clips";
        // Starts and ends at silence, so no effect pops.
        EXPECT_LT(std::abs(int(clip->samples.front())), 200) << name;
        EXPECT_LT(std::abs(int(clip->samples.back())), 200) << name;
        EXPECT_TRUE(distinct.insert(clip->samples).second) << name << " sounds like another effect";
        // A second synthesis must match sample for sample, so an effect may not depend on a random
        // seed that changes between calls.
        EXPECT_EQ(synth::SynthesizeEffect(name)->samples, clip->samples) << name;
    }
    EXPECT_FALSE(synth::SynthesizeEffect("NoSuchSound"));
}

}  // namespace
