/*
 * Runs queued work in order on one detached thread per queue. async appends to the shared State
 * and wakes the worker, whose loop takes the front item under the mutex and runs it unlocked, so
 * work may itself queue more. The destructor raises the stopping flag and returns without waiting
 * for the worker.
 */
#include "Platform/Dispatch/SerialQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace obrix::platform {

// Shared by the queue object and its worker, so the worker may outlive the object.
struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> items;
    bool stopping = false;
    std::thread::id worker;
};

namespace {

void runQueue(std::shared_ptr<SerialQueue::State> state) {
    for (;;) {
        SerialQueue::Work work;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->items.empty(); });
            // Stopping alone does not end the loop: with two items still queued, both run before
            // this returns.
            if (state->items.empty()) return;
            work = std::move(state->items.front());
            state->items.pop_front();
        }
        work();
    }
}

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    // The lock is held until the id is stored: the worker needs the same mutex to take work, so no
    // item can run before isCurrent is able to recognise its thread.
    std::lock_guard lock(state_->mutex);
    std::thread worker(runQueue, state_);
    state_->worker = worker.get_id();
    worker.detach();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

void SerialQueue::async(Work work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->items.push_back(std::move(work));
    }
    state_->wake.notify_one();
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lock(state_->mutex);
    return state_->worker == std::this_thread::get_id();
}

}  // namespace obrix::platform
