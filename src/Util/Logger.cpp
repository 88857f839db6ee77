#include <obrix/Util/Logger.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace obrix {

namespace {

// One installed sink with the count of its calls now running.
struct Installed {
    Logger::Sink sink;
    int running = 0;
};

struct SinkState {
    std::mutex mutex;
    std::condition_variable idle;
    std::shared_ptr<Installed> current;
};

// Never destroyed: a line logged while the process ends still finds it.
SinkState& sinkState() {
    static auto* state = new SinkState;
    return *state;
}

// The sink calls this thread is inside, innermost first, linked through the callers' frames: a sink that
// replaces itself, or logs while another sink is being replaced, must not wait for its own call. A plain
// pointer, so it is usable at any point of a thread's (or the process's) end.
struct CallOnThisThread {
    const Installed* installed;
    const CallOnThisThread* outer;
};
thread_local const CallOnThisThread* innermostCall = nullptr;

int ownCalls(const Installed* installed) {
    int count = 0;
    for (const CallOnThisThread* call = innermostCall; call; call = call->outer) count += call->installed == installed;
    return count;
}

}  // namespace

void Logger::setSink(Sink sink) {
    std::shared_ptr<Installed> next;
    if (sink) {
        next = std::make_shared<Installed>();
        next->sink = std::move(sink);
    }
    SinkState& state = sinkState();
    std::shared_ptr<Installed> previous;
    {
        std::unique_lock lock(state.mutex);
        previous = std::exchange(state.current, std::move(next));
        // No new call can reach the previous sink now; wait for those already in it on other threads.
        if (previous) {
            const int own = ownCalls(previous.get());
            state.idle.wait(lock, [&] { return previous->running <= own; });
        }
    }
    // Released outside the lock: what the sink captured may itself log as it goes.
    previous.reset();
}

void Logger::setDebuggable(bool debuggable) {
    printLog(LogLevel::General, "isDebuggable " + std::to_string(debuggable ? 1 : 0));
}

void Logger::printLog(std::int32_t level, const std::string& message, const std::string& tag) {
    printLog(level, "[" + tag + "] " + message);
}

void Logger::printLog(std::int32_t level, const std::string& message) {
    SinkState& state = sinkState();
    std::shared_ptr<Installed> installed;
    {
        std::lock_guard lock(state.mutex);
        installed = state.current;
        if (!installed) return;
        ++installed->running;
    }
    const CallOnThisThread call{installed.get(), innermostCall};
    innermostCall = &call;
    struct Finish {
        SinkState& state;
        const std::shared_ptr<Installed>& installed;
        const CallOnThisThread& call;
        ~Finish() {
            innermostCall = call.outer;
            std::lock_guard lock(state.mutex);
            // Every end of a call: a replacing sink may wait for all calls but its own.
            --installed->running;
            state.idle.notify_all();
        }
    } finish{state, installed, call};
    // Called outside the lock so a sink may log or replace itself.
    installed->sink(level, message);
}

}  // namespace obrix
