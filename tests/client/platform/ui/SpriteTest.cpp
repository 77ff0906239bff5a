// Pictures made ahead on the application's background worker: made once, by whichever thread comes first,
// the same pixels as made on the main thread, and never lost when the application goes first.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Application.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/TextRaster.h"

using namespace rv;

namespace {

// A door the worker's jobs can be held at.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A maker that counts its runs and notes the thread of the last one.
struct Maker {
    std::atomic<int> runs{0};
    std::atomic<std::thread::id> thread{};
    Gate* holdAt = nullptr;
    Gate started;

    Sprite::Maker Get(uint32_t colour) {
        return [this, colour] {
            started.Open();
            if (holdAt) holdAt->Wait();
            ++runs;
            thread = std::this_thread::get_id();
            return std::make_shared<Bitmap>(4, 3, colour);
        };
    }
};

AppOptions Options() {
    AppOptions o;
    o.configDir = ::testing::TempDir() + "rv-sprites";
    return o;
}

}  // namespace

TEST(SpriteTest, APreparedPictureIsMadeOnceOffTheMainThread) {
    Application app(Options());
    Maker m;
    Sprite sprite("ahead", 4, 3, m.Get(0xFF112233));
    sprite.Prepare();
    sprite.Prepare();  // a second request changes nothing
    m.started.Wait();
    const auto& bmp = sprite.bitmap();
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->at(2, 1), 0xFF112233u);
    EXPECT_EQ(m.runs, 1);
    EXPECT_NE(m.thread.load(), std::this_thread::get_id());
    EXPECT_EQ(sprite.bitmap(), bmp);
    EXPECT_EQ(m.runs, 1);
}

TEST(SpriteTest, ThePictureNeededFirstIsMadeAtOnceInsteadOfWaitingForTheQueueAheadOfIt) {
    Maker blocker, needed;
    Gate gate;
    blocker.holdAt = &gate;
    {
        Application app(Options());
        Sprite first("first", 4, 3, blocker.Get(0xFF000000));
        Sprite second("second", 4, 3, needed.Get(0xFFFFFFFF));
        first.Prepare();
        second.Prepare();
        blocker.started.Wait();  // the worker is held at the first picture
        ASSERT_TRUE(second.bitmap());
        EXPECT_EQ(needed.runs, 1);
        EXPECT_EQ(needed.thread.load(), std::this_thread::get_id());
        gate.Open();
        ASSERT_TRUE(first.bitmap());
        EXPECT_EQ(blocker.runs, 1);
    }
    // The worker, coming to the second picture after all, left it alone.
    EXPECT_EQ(needed.runs, 1);
}

TEST(SpriteTest, APictureTheWorkerIsMakingIsWaitedForNotMadeTwice) {
    Application app(Options());
    Maker m;
    Gate gate;
    m.holdAt = &gate;
    Sprite sprite("slow", 4, 3, m.Get(0xFF445566));
    sprite.Prepare();
    m.started.Wait();
    std::thread opener([&] { gate.Open(); });
    const auto& bmp = sprite.bitmap();
    opener.join();
    ASSERT_TRUE(bmp);
    EXPECT_EQ(m.runs, 1);
    EXPECT_NE(m.thread.load(), std::this_thread::get_id());
}

TEST(SpriteTest, PicturesStillQueuedWhenTheApplicationEndsAreMadeOnFirstUse) {
    Maker blocker, queued;
    Gate gate;
    blocker.holdAt = &gate;
    Sprite first("first", 4, 3, blocker.Get(0xFF000000));
    Sprite later("later", 4, 3, queued.Get(0xFF778899));
    {
        Application app(Options());
        first.Prepare();
        later.Prepare();
        blocker.started.Wait();
        gate.Open();
    }
    // Made by the worker before it stopped, or dropped from its queue and made now: once either way.
    ASSERT_TRUE(later.bitmap());
    EXPECT_EQ(later.bitmap()->at(0, 0), 0xFF778899u);
    EXPECT_EQ(queued.runs, 1);
    EXPECT_EQ(blocker.runs, 1);
}

TEST(SpriteTest, WithoutAnApplicationAPictureIsMadeWhenFirstUsed) {
    ASSERT_EQ(Application::instance, nullptr);
    Maker m;
    Sprite sprite("plain", 4, 3, m.Get(0xFF010203));
    sprite.Prepare();
    EXPECT_EQ(m.runs, 0);
    ASSERT_TRUE(sprite.bitmap());
    EXPECT_EQ(m.runs, 1);
    EXPECT_EQ(m.thread.load(), std::this_thread::get_id());
}

TEST(SpriteTest, TextDrawnOnTheWorkerWhileTheMainThreadUsesTheFontsIsTheSameText) {
    Application app(Options());
    auto reference = RasterizeText("10", 46, true);
    ASSERT_TRUE(reference) << "the game's fonts are missing";
    std::vector<std::unique_ptr<Sprite>> sprites;
    for (int i = 0; i < 24; ++i) {
        sprites.push_back(
            std::make_unique<Sprite>("text", 1, 1, [] { return RasterizeText("10", 46, true); }));
        sprites.back()->Prepare();
    }
    // Meanwhile the main thread draws text of its own, as a frame does.
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(RasterizeText("Bidding... " + std::to_string(i), 20 + i, i % 2));
    for (auto& s : sprites) {
        ASSERT_TRUE(s->bitmap());
        EXPECT_EQ(s->bitmap()->width, reference->width);
        EXPECT_EQ(s->bitmap()->pixels, reference->pixels);
    }
}
