#include <obrix/Platform/Dispatch/MainQueue.h>

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace obrix::platform {

namespace {

// How often runUntil looks at its condition when nothing else wakes the loop, in milliseconds.
constexpr guint kPollInterval = 2;

// Captured during static initialisation, which runs on the process's main thread.
const std::thread::id mainThreadId = std::this_thread::get_id();

struct Pending {
    std::mutex mutex;
    std::deque<MainQueue::Work> items;
    bool scheduled = false;
};

Pending& pending() {
    static Pending* instance = new Pending;  // never destroyed: work may be queued during exit
    return *instance;
}

// Runs one item per dispatch so that other sources (timers, I/O) interleave fairly.
gboolean drainOne(gpointer) {
    auto& p = pending();
    MainQueue::Work work;
    {
        std::lock_guard lock(p.mutex);
        if (p.items.empty()) {
            p.scheduled = false;
            return G_SOURCE_REMOVE;
        }
        work = std::move(p.items.front());
        p.items.pop_front();
    }
    if (work) work();
    std::lock_guard lock(p.mutex);
    if (p.items.empty()) {
        p.scheduled = false;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Delayed work crosses to the main thread under the queue's lock, as queued work does: the timer
// source's own hand-over happens inside GLib, under locks that race detectors cannot see.
gboolean runDelayed(gpointer data) {
    MainQueue::Work work;
    {
        std::lock_guard lock(pending().mutex);
        work = std::move(*static_cast<MainQueue::Work*>(data));
    }
    if (work) work();
    return G_SOURCE_REMOVE;
}

// What the work holds is let go outside the lock, as it may queue more work.
void destroyDelayed(gpointer data) {
    std::unique_ptr<MainQueue::Work> handed;
    MainQueue::Work work;
    {
        std::lock_guard lock(pending().mutex);
        handed.reset(static_cast<MainQueue::Work*>(data));
        work = std::move(*handed);
    }
}

}  // namespace

void MainQueue::async(Work work) {
    auto& p = pending();
    bool schedule = false;
    {
        std::lock_guard lock(p.mutex);
        p.items.push_back(std::move(work));
        if (!p.scheduled) p.scheduled = schedule = true;
    }
    if (schedule) {
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drainOne, nullptr, nullptr);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }
}

void MainQueue::after(std::chrono::milliseconds delay, Work work) {
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    Work* handed = nullptr;
    {
        std::lock_guard lock(pending().mutex);
        handed = new Work(std::move(work));
    }
    g_source_set_callback(source, runDelayed, handed, destroyDelayed);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

bool MainQueue::isMainThread() { return std::this_thread::get_id() == mainThreadId; }

bool MainQueue::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds bound) {
    GMainContext* context = g_main_context_default();
    const gint64 deadline = g_get_monotonic_time() + bound.count() * 1000;
    bool expired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(bound.count(), 0)));
    g_source_set_callback(
        timer, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; },
        &expired, nullptr);
    g_source_attach(timer, context);
    // The condition may be made true where the loop hears nothing of it (another thread, another process), so
    // the loop also wakes every few milliseconds to look again: at the lowest priority, as a wake-up ready at
    // a higher one would keep the libraries' own low-priority work (a web engine's clean-up) from running.
    GSource* poll = g_timeout_source_new(kPollInterval);
    g_source_set_priority(poll, G_PRIORITY_LOW);
    g_source_set_callback(poll, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(poll, context);
    bool done = predicate();
    while (!done && !expired && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(context, TRUE);
        done = predicate();
    }
    g_source_destroy(poll);
    g_source_unref(poll);
    g_source_destroy(timer);
    g_source_unref(timer);
    return done;
}

void MainQueue::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

}  // namespace obrix::platform
