#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <obrix/Util/Logger.h>

namespace obrix::test {

// Installs a capturing log sink for its lifetime.
class LogCapture {
public:
    LogCapture() {
        Logger::setSink([this](std::int32_t level, const std::string& message) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, message);
        });
    }
    ~LogCapture() { Logger::setSink(nullptr); }

    std::vector<std::pair<std::int32_t, std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& message) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.second == message) return true;
        return false;
    }
    // True when any line holds the text anywhere: for checking that secrets never reach the log.
    bool mentions(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.second.find(text) != std::string::npos) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::int32_t, std::string>> lines_;
};

}  // namespace obrix::test
