#pragma once

#include <functional>
#include <memory>
#include <string>

namespace obrix::platform {

// A serial queue on a worker thread of its own: work runs in order, one item at a time, never on the
// main thread. Dropping the queue lets the worker finish what is already queued and then end.
class SerialQueue {
public:
    using Work = std::function<void()>;

    static std::shared_ptr<SerialQueue> create(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Work work);

    // True when called from work running on this queue.
    bool isCurrent() const;

    const std::string& label() const { return label_; }

    struct State;

private:
    explicit SerialQueue(std::string label);

    std::string label_;
    std::shared_ptr<State> state_;
};

}  // namespace obrix::platform
