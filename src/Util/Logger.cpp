#include "Util/Logger.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace obrix {

namespace {

// One installed sink with the count of its calls now running.
struct Installed {
    Logger::Sink sink;
    int running = 0;
};

std::mutex sinkMutex;
std::condition_variable sinkIdle;
std::shared_ptr<Installed> currentSink;

// The sinks whose calls this thread is inside, innermost last: a sink that replaces itself, or logs while
// another sink is being replaced, must not wait for its own call.
thread_local std::vector<const Installed*> callsOnThisThread;

int ownCalls(const Installed* installed) {
    int count = 0;
    for (const Installed* running : callsOnThisThread) count += running == installed;
    return count;
}

}  // namespace

void Logger::setSink(Sink sink) {
    std::shared_ptr<Installed> next;
    if (sink) {
        next = std::make_shared<Installed>();
        next->sink = std::move(sink);
    }
    std::shared_ptr<Installed> previous;
    {
        std::unique_lock lock(sinkMutex);
        previous = std::exchange(currentSink, std::move(next));
        // No new call can reach the previous sink now; wait for those already in it on other threads.
        if (previous) {
            const int own = ownCalls(previous.get());
            sinkIdle.wait(lock, [&] { return previous->running <= own; });
        }
    }
    // Released outside the lock: what the sink captured may itself log as it goes.
    previous.reset();
}

void Logger::setDebuggable(bool debuggable) {
    printLog(2, "isDebuggable " + std::to_string(debuggable ? 1 : 0));
}

void Logger::printLog(std::int32_t level, const std::string& message, const std::string& tag) {
    printLog(level, "[" + tag + "] " + message);
}

void Logger::printLog(std::int32_t level, const std::string& message) {
    std::shared_ptr<Installed> installed;
    {
        std::lock_guard lock(sinkMutex);
        installed = currentSink;
        if (!installed) return;
        ++installed->running;
    }
    callsOnThisThread.push_back(installed.get());
    struct Finish {
        const std::shared_ptr<Installed>& installed;
        ~Finish() {
            callsOnThisThread.pop_back();
            std::lock_guard lock(sinkMutex);
            // Every end of a call: a replacing sink may wait for all calls but its own.
            --installed->running;
            sinkIdle.notify_all();
        }
    } finish{installed};
    // Called outside the lock so a sink may log or replace itself.
    installed->sink(level, message);
}

}  // namespace obrix
