/*
 * Registers a callback as the system log's tap on construction, stores the lines it receives under
 * a mutex, and removes it on destruction.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <obrix/Util/SystemLog.h>

namespace obrix::test {

// Collects the lines written to the system log for its lifetime.
class SystemLogCapture {
public:
    SystemLogCapture() {
        // The callback captures this object's address, so the object must stay in place until the
        // destructor clears the tap.
        SystemLog::setTap([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~SystemLogCapture() { SystemLog::setTap(nullptr); }
    SystemLogCapture(const SystemLogCapture&) = delete;
    SystemLogCapture& operator=(const SystemLogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace obrix::test
