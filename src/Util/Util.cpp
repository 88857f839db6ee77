#include "Util/Util.h"

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/UI/Device.h"
#include "Util/FrameworkBundle.h"
#include "Util/Logger.h"
#include "Util/Settings.h"

namespace obrix {

namespace {

std::string shortVersion(const std::shared_ptr<platform::Bundle>& bundle) {
    if (!bundle) return "";
    return bundle->stringForInfoKey("CFBundleShortVersionString").value_or("");
}

// The one answer of a connectivity check, shared with the monitor's thread, which may outlive the wait.
struct Reachability {
    std::mutex mutex;
    std::condition_variable reported;
    bool done = false;
    bool reachable = false;
};

void report(const std::shared_ptr<Reachability>& state, bool reachable) {
    {
        std::lock_guard lock(state->mutex);
        if (state->done) return;  // later reports change nothing
        Logger::printLog(2, reachable ? "Network is reachable." : "Network is unreachable.");
        state->reachable = reachable;
        state->done = true;
    }
    state->reported.notify_all();
}

struct ProbeCall {
    std::shared_ptr<Reachability> state;
    GMainLoop* loop;
};

void onCanReach(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<ProbeCall*>(data);
    GError* error = nullptr;
    gboolean reachable = g_network_monitor_can_reach_finish(G_NETWORK_MONITOR(source), result, &error);
    if (error) g_error_free(error);
    report(call->state, reachable);
    g_main_loop_quit(call->loop);
}

// The monitor works on a context of its own so the blocked caller's main loop is not needed.
void probe(std::shared_ptr<Reachability> state, std::string host, guint16 port, GNetworkMonitor* monitor,
           GCancellable* cancellable) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GSocketConnectable* address = g_network_address_new(host.c_str(), port);
    ProbeCall call{state, loop};
    g_network_monitor_can_reach_async(monitor, address, cancellable, onCanReach, &call);
    g_main_loop_run(loop);
    g_object_unref(address);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    g_object_unref(cancellable);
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
    std::string host = settings.effectiveProbeHost();
    guint16 port = 443;
    if (!settings.probeHost) {
        // Probing the gateway's own host: use its port too.
        const std::string& service = settings.gatewayServiceHost;
        auto colon = service.rfind(':');
        if (colon != std::string::npos && service.find(']', colon) == std::string::npos) {
            try {
                port = static_cast<guint16>(std::stoul(service.substr(colon + 1)));
            } catch (...) {
            }
        }
    }
    auto state = std::make_shared<Reachability>();
    if (host.empty()) {
        report(state, false);
        return false;
    }
    GCancellable* cancellable = g_cancellable_new();
    g_object_ref(cancellable);
    // The monitor (and the type system under it) is made here, not on the probe's thread, so that a
    // probe still running when the process ends never initialises anything.
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    std::thread(probe, state, host, port, monitor, cancellable).detach();

    auto bound = std::chrono::duration<double>(settings.connectivityTimeoutSeconds);
    std::unique_lock lock(state->mutex);
    bool reported = state->reported.wait_for(lock, bound, [&] { return state->done; });
    if (!reported) {
        state->done = true;  // a late report is ignored
        lock.unlock();
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        return false;
    }
    bool reachable = state->reachable;
    lock.unlock();
    g_object_unref(cancellable);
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
