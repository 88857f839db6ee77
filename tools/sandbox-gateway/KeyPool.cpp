/*
 * A background thread makes RSA keys ahead of demand. take() hands out the oldest one, or makes
 * one on the calling thread when none is ready, and wakes the worker to refill. Generation runs
 * outside the lock, so a caller is not held up by a key in the making.
 */
#include "KeyPool.h"

namespace sandbox {

// worker_ is declared last in the class, so the members that fill() uses exist before the thread
// starts.
KeyPool::KeyPool(unsigned bits, std::size_t target) : bits_(bits), target_(target), worker_([this] { fill(); }) {}

KeyPool::~KeyPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

Pkey KeyPool::take() {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
        changed_.notify_all();
        if (!keys_.empty()) {
            Pkey key = std::move(keys_.front());
            keys_.pop_front();
            changed_.notify_all();
            return key;
        }
    }
    return generateRsaKey(bits_);
}

void KeyPool::fill() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || (started_ && keys_.size() < target_); });
        if (stopping_) return;
        lock.unlock();
        Pkey key;
        try {
            key = generateRsaKey(bits_, &stopping_);
        } catch (const std::exception&) {
            // Callers make their own key when the pool is empty.
        }
        lock.lock();
        if (key) keys_.push_back(std::move(key));
    }
}

}  // namespace sandbox
