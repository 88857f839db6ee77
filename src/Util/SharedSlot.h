#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace obrix {

// A shared pointer that one thread replaces while others read it. A plain lock rather than
// std::atomic<std::shared_ptr>: the standard library's lock-bit form of that cannot be followed by the
// thread sanitiser, and a reader here is never in a hurry.
template <class T>
class SharedSlot {
public:
    SharedSlot() = default;
    explicit SharedSlot(std::shared_ptr<T> value) : value_(std::move(value)) {}
    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    std::shared_ptr<T> load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        {
            std::lock_guard lock(mutex_);
            value_.swap(value);
        }
        // The old value goes outside the lock: its destructor may take other locks.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

}  // namespace obrix
