#pragma once

#include <functional>
#include <memory>

namespace obrix::platform {

// An operation queue; only the main one exists here: its operations run on the main queue.
class OperationQueue {
public:
    static std::shared_ptr<OperationQueue> mainQueue();

    // Runs the work on the main queue, later than this call.
    void addOperationWithBlock(std::function<void()> work);

private:
    OperationQueue() = default;
};

}  // namespace obrix::platform
