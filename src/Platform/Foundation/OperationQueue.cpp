/*
 * Hands out one process-wide queue object, made on first use, whose work goes straight to the main
 * dispatch queue.
 */
#include "Platform/Foundation/OperationQueue.h"

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::platform {

std::shared_ptr<OperationQueue> OperationQueue::mainQueue() {
    static const std::shared_ptr<OperationQueue> queue(new OperationQueue);
    return queue;
}

void OperationQueue::addOperationWithBlock(std::function<void()> work) { MainQueue::async(std::move(work)); }

}  // namespace obrix::platform
