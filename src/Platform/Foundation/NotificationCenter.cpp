/*
 * Delivers posted notifications to registered blocks, filtered by name and sender. Registrations
 * sit in one list guarded by mutex_. A post copies the matching ones under the lock and runs their
 * blocks after releasing it, so a block may add, remove or post without deadlock. Removal takes
 * entries off the list and clears their active flag, which stops deliveries that were already
 * copied or queued.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::platform {

// One entry in the list, shared with deliveries in progress so that it outlives its removal. An
// absent name or a null sender matches everything.
struct NotificationCenter::Registration {
    const void* owner = nullptr;
    std::weak_ptr<void> observer;
    bool weakObserver = false;
    Block block;
    std::optional<std::string> name;
    // Compared by address only; it does not keep the sender alive.
    const void* sender = nullptr;
    std::shared_ptr<OperationQueue> queue;
    // Atomic because removeOwner may clear it on one thread while a delivery reads it on another,
    // without the lock.
    std::atomic<bool> active{true};
};

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static const auto center = std::make_shared<NotificationCenter>();
    return center;
}

std::shared_ptr<NotificationObserver> NotificationCenter::addObserverForName(
    const std::optional<std::string>& name, const std::shared_ptr<void>& object,
    const std::shared_ptr<OperationQueue>& queue, Block block) {
    auto token = std::make_shared<NotificationObserver>();
    // The token serves only as the owner's identity. With weakObserver false, postNotification
    // does not drop this entry on its own.
    addRegistration(identity(token.get()), {}, false, std::move(block), name, object, queue);
    return token;
}

void NotificationCenter::addRegistration(const void* owner, std::weak_ptr<void> observer, bool weakObserver,
                                         Block block, const std::optional<std::string>& name,
                                         const std::shared_ptr<void>& object, std::shared_ptr<OperationQueue> queue) {
    auto registration = std::make_shared<Registration>();
    registration->owner = owner;
    registration->observer = std::move(observer);
    registration->weakObserver = weakObserver;
    registration->block = std::move(block);
    registration->name = name;
    registration->sender = object.get();
    registration->queue = std::move(queue);
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeOwner(const void* owner) {
    if (!owner) return;
    std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
    {
        std::lock_guard lock(mutex_);
        // The partition is stable so that the remaining observers keep their registration order,
        // which is also the order of delivery.
        auto split = std::stable_partition(registrations_.begin(), registrations_.end(),
                                           [owner](const auto& r) { return r->owner != owner; });
        removed.assign(std::make_move_iterator(split), std::make_move_iterator(registrations_.end()));
        registrations_.erase(split, registrations_.end());
    }
    for (const auto& r : removed) r->active = false;
}

void NotificationCenter::postNotification(const std::shared_ptr<Notification>& notification) {
    if (!notification) return;
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        // Observers that went away are dropped here, as the platform does.
        std::erase_if(registrations_, [](const auto& r) { return r->weakObserver && r->observer.expired(); });
        for (const auto& r : registrations_) {
            if (r->name && *r->name != notification->name()) continue;
            if (r->sender && r->sender != notification->object().get()) continue;
            matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        auto deliver = [r, notification] {
            if (!r->active) return;  // removed after the post
            std::shared_ptr<void> keep;
            // The locked pointer holds the observer alive until its block returns.
            if (r->weakObserver && !(keep = r->observer.lock())) return;
            r->block(notification);
        };
        // On the main thread the block runs at once, before the post returns, even if a queue was
        // given. The queue is used only for posts from other threads; without one, the block runs
        // on the posting thread.
        if (r->queue && !MainQueue::isMainThread())
            r->queue->addOperationWithBlock(std::move(deliver));
        else
            deliver();
    }
}

void NotificationCenter::postNotificationName(const std::string& name, const std::shared_ptr<void>& object,
                                              std::optional<nlohmann::ordered_json> userInfo) {
    postNotification(Notification::notificationWithName(name, object, std::move(userInfo)));
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    // Expired observers stay in the list until the next post, so they are left out of the count
    // here.
    return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(), [](const auto& r) {
        return !r->weakObserver || !r->observer.expired();
    }));
}

}  // namespace obrix::platform
