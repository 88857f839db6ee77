#include "Util/Logger.h"

#include <memory>
#include <mutex>

namespace obrix {

namespace {
std::mutex sinkMutex;
std::shared_ptr<const Logger::Sink> currentSink;
}  // namespace

void Logger::setSink(Sink sink) {
    std::shared_ptr<const Sink> next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex);
    currentSink = std::move(next);
}

void Logger::setDebuggable(bool debuggable) {
    printLog(2, "isDebuggable " + std::to_string(debuggable ? 1 : 0));
}

void Logger::printLog(std::int32_t level, const std::string& message, const std::string& tag) {
    printLog(level, "[" + tag + "] " + message);
}

void Logger::printLog(std::int32_t level, const std::string& message) {
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = currentSink;
    }
    // Called outside the lock so a sink may log or replace itself.
    if (sink) (*sink)(level, message);
}

}  // namespace obrix
