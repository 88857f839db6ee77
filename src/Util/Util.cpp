#include "Util/Util.h"

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <obrix/Util/Logger.h>
#include <obrix/Util/Settings.h>

#include "Platform/UI/Device.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

namespace {

std::string shortVersion(const std::shared_ptr<platform::Bundle>& bundle) {
    if (!bundle) return "";
    return bundle->stringForInfoKey("CFBundleShortVersionString").value_or("");
}

// One connectivity check, shared with the monitor's thread.
struct Reachability {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;      // answered, or given up on
    bool reachable = false;
    bool finished = false;  // the monitor's thread has let go of everything
};

void report(Reachability& state, bool reachable) {
    {
        std::lock_guard lock(state.mutex);
        if (state.done) return;  // later reports, and reports after the bound, change nothing
        Logger::printLog(LogLevel::General, reachable ? "Network is reachable." : "Network is unreachable.");
        state.reachable = reachable;
        state.done = true;
    }
    state.changed.notify_all();
}

struct ProbeCall {
    Reachability* state;
    GMainLoop* loop;
};

void onCanReach(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<ProbeCall*>(data);
    GError* error = nullptr;
    gboolean reachable = g_network_monitor_can_reach_finish(G_NETWORK_MONITOR(source), result, &error);
    if (error) g_error_free(error);
    report(*call->state, reachable);
    g_main_loop_quit(call->loop);
}

// The monitor reports on a context of its own, so the blocked caller's main loop is not needed.
void probe(std::shared_ptr<Reachability> state, GNetworkMonitor* monitor, GSocketConnectable* address,
           GCancellable* cancellable) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    ProbeCall call{state.get(), loop};
    g_network_monitor_can_reach_async(monitor, address, cancellable, onCanReach, &call);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(address);
    g_object_unref(cancellable);
    {
        std::lock_guard lock(state->mutex);
        state->finished = true;
    }
    state->changed.notify_all();
}

guint16 probePort(const Settings& settings) {
    // Probing the gateway's own host: its port too.
    if (settings.probeHost) return 443;
    return hostPort(settings.gatewayServiceHost).value_or(443);
}

}  // namespace

std::string Util::deviceModel() { return platform::Device::currentDevice()->model(); }

std::string Util::osVersion() { return platform::Device::currentDevice()->systemVersion(); }

std::string Util::getDeviceInfo() {
    return "manufacturer:apple,model:" + deviceModel() + ",apiLevel:nil,osVersion:" + osVersion() +
           ",sdkVersion:" + shortVersion(frameworkClassBundle()) +
           ",merchantAppVersion:" + shortVersion(mainBundle());
}

bool Util::isConnected() {
    const Settings& settings = Settings::shared();
    const std::string host = settings.effectiveProbeHost();
    auto state = std::make_shared<Reachability>();
    if (host.empty()) {
        report(*state, false);
        return false;
    }
    // Everything the type system must set up is made here, so the monitor's thread only waits for its report.
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    GSocketConnectable* address = g_network_address_new(host.c_str(), probePort(settings));
    GCancellable* cancellable = g_cancellable_new();
    g_object_ref(cancellable);  // ours; the worker releases the first reference
    std::thread worker(probe, state, monitor, address, cancellable);

    const auto bound = std::chrono::duration<double>(settings.connectivityTimeoutSeconds);
    std::unique_lock lock(state->mutex);
    if (!state->changed.wait_for(lock, bound, [&] { return state->done; })) {
        state->done = true;  // no answer within the bound: not connected
        lock.unlock();
        g_cancellable_cancel(cancellable);
        lock.lock();
    }
    g_object_unref(cancellable);
    const bool reachable = state->reachable;
    // A cancelled check ends at once; one that does not is left to end on its own rather than waited for.
    const bool finished = state->changed.wait_for(lock, std::chrono::seconds(1), [&] { return state->finished; });
    lock.unlock();
    if (finished)
        worker.join();
    else
        worker.detach();
    return reachable;
}

std::string Util::hashShash256(const std::string& message, const std::string& secretKey) {
    std::string joined = message + secretKey;
    if (!g_utf8_validate(joined.data(), static_cast<gssize>(joined.size()), nullptr)) return "";
    guint8 digest[32];
    gsize length = sizeof digest;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(joined.data()), static_cast<gssize>(joined.size()));
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, length);
    std::string result = encoded;
    g_free(encoded);
    return result;
}

}  // namespace obrix
