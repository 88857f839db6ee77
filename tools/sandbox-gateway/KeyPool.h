#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "Crypto.h"

namespace sandbox {

// Keeps a few fresh RSA keys made ahead, so that a service list need not wait for key generation.
// Each key is handed out once; when the pool is empty the caller makes its own. Filling starts with the
// first key taken, so a gateway that never opens a transaction spends nothing on keys.
class KeyPool {
public:
    KeyPool(unsigned bits, std::size_t target);
    ~KeyPool();
    KeyPool(const KeyPool&) = delete;
    KeyPool& operator=(const KeyPool&) = delete;

    Pkey take();

private:
    void fill();

    const unsigned bits_;
    const std::size_t target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pkey> keys_;
    std::atomic<bool> stopping_{false};
    bool started_ = false;
    std::thread worker_;
};

}  // namespace sandbox
