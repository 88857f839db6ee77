#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/OperationQueue.h"

namespace obrix::platform {

// The registration that addObserverForName hands back; pass it to removeObserver to end it.
class NotificationObserver {
public:
    NotificationObserver() = default;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
};

// Delivers posted notifications to the observers registered for their name (or for every name).
// Safe to call from any thread; observers run outside the centre's lock, so they may add and remove.
class NotificationCenter {
public:
    using Block = std::function<void(const std::shared_ptr<Notification>&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();

    // Registers a block for the name (every name when absent) from the sender (any sender when null).
    // The centre holds the block, and whatever it captures, until the registration is removed.
    // With the main queue, a notification posted on the main thread runs the block before post returns;
    // one posted elsewhere runs it later on the main queue (post does not wait). Without a queue the
    // block runs on the posting thread.
    std::shared_ptr<NotificationObserver> addObserverForName(const std::optional<std::string>& name,
                                                             const std::shared_ptr<void>& object,
                                                             const std::shared_ptr<OperationQueue>& queue,
                                                             Block block);

    // Registers an observer, held weakly, whose callback runs on the posting thread while it lives.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, Block selector, const std::optional<std::string>& name,
                     const std::shared_ptr<void>& object) {
        addRegistration(identity(observer.get()), std::weak_ptr<void>(observer), true, std::move(selector), name,
                        object, nullptr);
    }

    // Ends every registration of an observer, or the one registration of a token.
    template <class T>
    void removeObserver(const std::shared_ptr<T>& observer) {
        removeOwner(identity(observer.get()));
    }

    void postNotification(const std::shared_ptr<Notification>& notification);
    void postNotificationName(const std::string& name, const std::shared_ptr<void>& object,
                              std::optional<nlohmann::ordered_json> userInfo = std::nullopt);

    // How many registrations are active: for tests and leak checks.
    std::size_t observerCount() const;

private:
    struct Registration;

    template <class T>
    static const void* identity(T* pointer) {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<const void*>(pointer);
        else
            return static_cast<const void*>(pointer);
    }

    void addRegistration(const void* owner, std::weak_ptr<void> observer, bool weakObserver, Block block,
                         const std::optional<std::string>& name, const std::shared_ptr<void>& object,
                         std::shared_ptr<OperationQueue> queue);
    void removeOwner(const void* owner);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace obrix::platform
