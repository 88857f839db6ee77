/*
 * Registers blocks with a notification center, posts from the main thread and from workers, and
 * checks which blocks ran, on which thread and how often. The center's own tests each build a
 * fresh one, so no registration carries over; the device test uses the process's default center
 * and removes its token itself. A worker's post reaches a main-queue block only when that queue
 * runs, so those tests join the worker and then wait with runUntil. Posts made on the main thread
 * are checked right after the call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Device.h"
#include "support/TestTime.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

TEST(NotificationCenter, DeliversOnTheMainQueueFromAnyThread) {
    NotificationCenter center;
    // Atomic, as the notification is posted on another thread than the one that reads these.
    std::atomic<int> delivered{0};
    std::atomic<bool> onMain{false};
    std::optional<ordered_json> received;
    auto token = center.addObserverForName(std::string("on-qrpayment-received"), nullptr, OperationQueue::mainQueue(),
                                           [&](const std::shared_ptr<Notification>& n) {
                                               onMain = MainQueue::isMainThread();
                                               received = n->userInfo();
                                               ++delivered;
                                           });
    std::thread poster([&] {
        center.postNotificationName("on-qrpayment-received", nullptr, ordered_json{{"response", {{"txn_Status", "00000"}}}});
    });
    // The main thread is blocked here, so a post that waited for its main-queue block would never
    // return. The block runs in the runUntil below.
    poster.join();
    ASSERT_TRUE(MainQueue::runUntil([&] { return delivered == 1; }, test::scaled(2s))) << "the post arrives";
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(received);
    EXPECT_EQ((*received)["response"]["txn_Status"], "00000");

    center.postNotificationName("on-qrpayment-received", nullptr);
    EXPECT_EQ(delivered, 2) << "posted on the main thread, the block runs before post returns";
    center.postNotificationName("something-else", nullptr);
    EXPECT_EQ(delivered, 2);
}

TEST(NotificationCenter, ARegistrationIsRemovedByItsTokenAlsoWithADeliveryPending) {
    NotificationCenter center;
    // A plain int is enough: both blocks are bound to the main queue, and the posting thread
    // touches only the center.
    int delivered = 0;
    auto token = center.addObserverForName(std::string("n"), nullptr, OperationQueue::mainQueue(),
                                           [&](const std::shared_ptr<Notification>&) { ++delivered; });
    // Adds 10 where the first block adds 1, so the sum tells who ran: 10 is this block alone, 11
    // both, 1 the first alone.
    auto other = center.addObserverForName(std::string("n"), nullptr, OperationQueue::mainQueue(),
                                           [&](const std::shared_ptr<Notification>&) { delivered += 10; });
    EXPECT_EQ(center.observerCount(), 2u);
    // After the join both deliveries are waiting and neither has run, so the removal falls between
    // post and delivery.
    std::thread([&] { center.postNotificationName("n", nullptr); }).join();
    center.removeObserver(token);
    // Waits for 10 or more, so that a sum of 11 ends the wait and fails the equality below instead
    // of timing out.
    ASSERT_TRUE(MainQueue::runUntil([&] { return delivered >= 10; }, test::scaled(2s)))
        << "the other registration's delivery arrives";
    test::expectQuietFor(50ms);  // what was on its way to the removed one would arrive now
    EXPECT_EQ(delivered, 10) << "a removed registration gets nothing, not even what was on its way";
    // A second removal by the same token changes nothing; the one left is the other registration.
    center.removeObserver(token);
    EXPECT_EQ(center.observerCount(), 1u);
}

TEST(NotificationCenter, TheCentreHoldsWhatABlockCaptures) {
    NotificationCenter center;
    auto owner = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owner;
    // The block captures owner by copy. After the reset below that copy is the last reference, so
    // watch shows whether the block still exists.
    auto token = center.addObserverForName(std::string("n"), nullptr, OperationQueue::mainQueue(),
                                           [owner](const std::shared_ptr<Notification>&) {});
    owner.reset();
    EXPECT_FALSE(watch.expired()) << "the registration keeps its owner alive";
    center.removeObserver(token);
    // The token is still in scope, so it is the removal that frees the block and not the end of
    // the token.
    EXPECT_TRUE(watch.expired());
}

TEST(NotificationCenter, FiltersByNameAndSender) {
    struct Case {
        const char* name;
        std::optional<std::string> observedName;
        // When false, null is passed as the sender, which matches any sender.
        bool filterSender;
        std::string postedName;
        // When false, the post comes from stranger, so a sender is given in every case.
        bool fromSender;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {"same name, any sender", "a", false, "a", false, true},
        {"other name", "a", false, "b", false, false},
        {"every name", std::nullopt, false, "b", false, true},
        {"that sender", "a", true, "a", true, true},
        {"another sender", "a", true, "a", false, false},
    };
    for (const auto& c : cases) {
        NotificationCenter center;
        auto sender = std::make_shared<int>(0);
        auto stranger = std::make_shared<int>(0);
        bool delivered = false;
        // No queue is given, and the flag is read as soon as the post returns, so the block has to
        // run within the post.
        auto token = center.addObserverForName(c.observedName, c.filterSender ? sender : nullptr, nullptr,
                                               [&](const std::shared_ptr<Notification>&) { delivered = true; });
        center.postNotificationName(c.postedName, c.fromSender ? sender : stranger);
        EXPECT_EQ(delivered, c.delivered) << c.name;
    }
}

TEST(NotificationCenter, ObserversAreHeldWeaklyAndRemovedTogether) {
    NotificationCenter center;
    auto observer = std::make_shared<int>(0);
    int calls = 0;
    // One observer gets two registrations under different names, so that a single removeObserver
    // has more than one to find.
    center.addObserver(observer, [&](const std::shared_ptr<Notification>&) { ++calls; }, std::string("show"), nullptr);
    center.addObserver(observer, [&](const std::shared_ptr<Notification>&) { ++calls; }, std::string("hide"), nullptr);
    center.postNotificationName("show", nullptr);
    EXPECT_EQ(calls, 1);
    center.removeObserver(observer);
    center.postNotificationName("show", nullptr);
    center.postNotificationName("hide", nullptr);
    EXPECT_EQ(calls, 1) << "every registration of the observer went";

    auto shortLived = std::make_shared<int>(0);
    center.addObserver(shortLived, [&](const std::shared_ptr<Notification>&) { ++calls; }, std::string("show"), nullptr);
    // The center adds no strong reference, so this destroys the observer while its registration
    // has not been removed by anyone.
    shortLived.reset();
    center.postNotificationName("show", nullptr);
    EXPECT_EQ(calls, 1) << "an observer that is gone is not called";
    // The dead observer's registration no longer counts, though removeObserver was not called for
    // it.
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(Device, ChangingTheOrientationPostsItsNotification) {
    auto device = Device::currentDevice();
    // The device is shared by the process, so a known orientation is set before observing;
    // otherwise the change below might be no change and post nothing.
    device->setOrientation(DeviceOrientationPortrait);
    int posts = 0;
    std::shared_ptr<void> sender;
    auto token = NotificationCenter::defaultCenter()->addObserverForName(
        DeviceOrientationDidChangeNotification, nullptr, OperationQueue::mainQueue(),
        [&](const std::shared_ptr<Notification>& n) {
            ++posts;
            sender = n->object();
        });
    device->setOrientation(DeviceOrientationLandscapeLeft);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(sender, device);
    EXPECT_TRUE(DeviceOrientationIsLandscape(device->orientation()));
    device->setOrientation(DeviceOrientationLandscapeLeft);
    EXPECT_EQ(posts, 1) << "no change, no notification";
    device->setOrientation(DeviceOrientationPortrait);
    // The block refers to posts and sender, which are locals, while the default center lives on;
    // the registration has to go before they do.
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_FALSE(device->model().empty());
}

}  // namespace
}  // namespace obrix::platform
