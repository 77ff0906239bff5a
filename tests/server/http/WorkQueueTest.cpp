// The hashing pool's queue: its bound per priority, and the order in which the waiting jobs run.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "server/http/WorkQueue.h"

namespace rv::server {
namespace {

TEST(WorkQueueTest, SignInsGoBeforeWaitingSignUpsAndAFullQueueRefuses) {
    WorkQueue q(1, 2);
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false;
    std::vector<std::string> order;
    ASSERT_TRUE(q.Post(
        [&] {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        },
        true));
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
    }
    auto job = [&](std::string name) {
        return [&, name] {
            std::lock_guard lock(m);
            order.push_back(name);
        };
    };
    EXPECT_TRUE(q.Post(job("sign-up 1"), true));
    EXPECT_TRUE(q.Post(job("sign-up 2"), true));
    EXPECT_FALSE(q.Post(job("sign-up 3"), true));  // two wait already
    EXPECT_TRUE(q.Post(job("sign-in 1"), false));  // a queue of its own
    EXPECT_TRUE(q.Post(job("sign-in 2"), false));
    EXPECT_FALSE(q.Post(job("sign-in 3"), false));
    EXPECT_EQ(q.waiting(), 4u);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    q.Join();  // runs what waits, then stops
    EXPECT_EQ(order, (std::vector<std::string>{"sign-in 1", "sign-in 2", "sign-up 1", "sign-up 2"}));
    EXPECT_FALSE(q.Post(job("late"), false));
}

}  // namespace
}  // namespace rv::server
