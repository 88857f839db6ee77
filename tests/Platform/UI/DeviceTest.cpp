/*
 * Checks that changing the shared device's orientation takes effect at once on the calling thread,
 * while the notification reaches its observer on the main thread. A main-thread call posts before
 * it returns, and a worker's call leaves the post waiting until the main queue runs. One observer
 * counts posts and records their thread while a table of changes runs in sequence. The rows depend
 * on each other, since each starts from the orientation the last one set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Device.h"
#include "support/TestTime.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;

TEST(DeviceOrientation, AHostOrTestSetsItFromAnyThreadAndTheNotificationArrivesOnTheMainThread) {
    struct Row {
        const char* name;
        DeviceOrientation orientation;
        bool fromWorker;
    };
    // Neighbouring rows must differ, and the first must differ from the portrait set below,
    // because setting the current value posts nothing and posts would stay at 0.
    const std::vector<Row> rows = {
        {"landscape left from the main thread", DeviceOrientationLandscapeLeft, false},
        {"landscape right from a worker", DeviceOrientationLandscapeRight, true},
        {"portrait from a worker", DeviceOrientationPortrait, true},
        {"landscape right from the main thread", DeviceOrientationLandscapeRight, false},
        {"portrait from the main thread", DeviceOrientationPortrait, false},
    };
    auto device = Device::currentDevice();
    device->setOrientation(DeviceOrientationPortrait);
    test::expectQuietFor(10ms);  // a post still on its way from an earlier test lands before the observer
    int posts = 0;
    bool allOnMain = true;
    // No queue: the block runs on whichever thread posts.
    auto token = NotificationCenter::defaultCenter()->addObserverForName(
        DeviceOrientationDidChangeNotification, device, nullptr, [&](const std::shared_ptr<Notification>&) {
            ++posts;
            allOnMain = allOnMain && MainQueue::isMainThread();
        });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        posts = 0;
        if (row.fromWorker) {
            // The join finishes the setter, and the main thread has not run its queue since, so
            // the post cannot have arrived yet.
            std::thread worker([&] { device->setOrientation(row.orientation); });
            worker.join();
            EXPECT_EQ(device->orientation(), row.orientation) << "the value changes at once";
            EXPECT_EQ(posts, 0) << "the notification waits for the main queue";
            ASSERT_TRUE(MainQueue::runUntil([&] { return posts > 0; }, test::scaled(2s))) << "the post arrives";
        } else {
            device->setOrientation(row.orientation);
            EXPECT_EQ(posts, 1) << "posted before returning on the main thread";
        }
        EXPECT_EQ(device->orientation(), row.orientation);
        EXPECT_EQ(DeviceOrientationIsLandscape(row.orientation), row.orientation != DeviceOrientationPortrait);
        test::expectQuietFor(10ms);  // no second post
        EXPECT_EQ(posts, 1);
        EXPECT_TRUE(allOnMain);
    }
    // The last row left the device in portrait, so this sets the same value again.
    posts = 0;
    std::thread same([&] { device->setOrientation(DeviceOrientationPortrait); });
    same.join();
    test::expectQuietFor(20ms);  // a post would arrive now
    EXPECT_EQ(posts, 0) << "no change, no notification";
    // The block refers to locals of this test, so it must not outlive them.
    NotificationCenter::defaultCenter()->removeObserver(token);
}

}  // namespace
}  // namespace obrix::platform
