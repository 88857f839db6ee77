/*
 * Carries one posted event from sender to observers as a value that has no setters, so the
 * observers of a post can share one instance.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix::platform {

// A posted notification: a name, the sender (any object, or none) and an optional user-info table.
class Notification {
public:
    Notification(std::string name, std::shared_ptr<void> object, std::optional<nlohmann::ordered_json> userInfo)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    static std::shared_ptr<Notification> notificationWithName(
        const std::string& name, std::shared_ptr<void> object,
        std::optional<nlohmann::ordered_json> userInfo = std::nullopt) {
        return std::make_shared<Notification>(name, std::move(object), std::move(userInfo));
    }

    const std::string& name() const { return name_; }
    const std::shared_ptr<void>& object() const { return object_; }
    const std::optional<nlohmann::ordered_json>& userInfo() const { return userInfo_; }

private:
    std::string name_;
    // Shared ownership keeps the sender alive as long as the notification, including while a
    // delivery waits in a queue.
    std::shared_ptr<void> object_;
    // Absent means the post gave no table, which differs from an empty one.
    std::optional<nlohmann::ordered_json> userInfo_;
};

}  // namespace obrix::platform
