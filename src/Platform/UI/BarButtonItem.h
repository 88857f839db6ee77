#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

enum BarButtonSystemItem : std::int32_t {
    BarButtonSystemItemDone = 0,
    BarButtonSystemItemCancel = 1,
    BarButtonSystemItemFlexibleSpace = 5,
    BarButtonSystemItemFixedSpace = 6,
};

// An item of a toolbar: a system item with a target (held weakly) and an action, or a space.
class BarButtonItem : public Object {
public:
    using Action = std::function<void(const std::shared_ptr<Object>& sender)>;

    // A system item whose action runs while the target lives (always, for an empty target).
    BarButtonItem(BarButtonSystemItem systemItem, std::weak_ptr<void> target, Action action);

    template <class T>
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem systemItem, const std::shared_ptr<T>& target,
                                                         void (T::*action)(const std::shared_ptr<Object>&)) {
        std::weak_ptr<T> weak = target;
        return std::make_shared<BarButtonItem>(systemItem, std::weak_ptr<void>(target),
                                               [weak, action](const std::shared_ptr<Object>& sender) {
                                                   if (auto t = weak.lock()) ((*t).*action)(sender);
                                               });
    }
    static std::shared_ptr<BarButtonItem> flexibleSpace();

    BarButtonSystemItem systemItem() const { return systemItem_; }
    // "Done" and "Cancel"; spaces have no title.
    std::optional<std::string> title() const;
    bool isSpace() const;
    // The width it takes in a bar (flexible spaces share what is left).
    double width() const;

    // Sends the action with the item as sender; a space, or an item whose target is gone, sends nothing.
    void sendAction();

private:
    BarButtonSystemItem systemItem_;
    std::weak_ptr<void> target_;
    bool hasTarget_;
    Action action_;
};

}  // namespace obrix::platform
