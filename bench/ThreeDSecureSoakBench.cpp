// Memory over many payments in one process: payments through the framework's 3-D Secure page, one after
// another, with the process's resident memory and its heap in use read after each. The figure is the growth
// per payment after the warm-up: the least-squares slope over the payments that follow it. Run through
// bench/three-d-secure-soak.sh, which starts the sandbox gateway (and a display when none is set).
//
// Environment: OBRIX_GATEWAY_SERVICE_HOST, OBRIX_GATEWAY_WEB_HOST and OBRIX_CA_FILE (the framework's settings);
// SOAK_PAYMENTS (150) and SOAK_WARMUP (1) set the measured payments and the warm-up payments before them;
// SOAK_KEEP_DEFAULT_STORE=1 holds the default data store (and with it the engine's context) for the whole run,
// where otherwise each payment's page makes and ends its own.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Window.h>

#include "Platform/Web/WebView.h"
#include "Platform/Web/WebsiteDataStore.h"
#include "ThreeDSecureRoad.h"

namespace {

using namespace obrix::bench;

int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int parsed = value ? std::atoi(value) : 0;
    return parsed > 0 ? parsed : fallback;
}

// The process's resident memory, kB.
double residentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
    return 0;
}

// The heap in use, kB.
double heapKB() { return static_cast<double>(mallinfo2().uordblks) / 1024.0; }

// The least-squares slope of the samples over their index.
double slope(const std::vector<double>& samples) {
    const double n = static_cast<double>(samples.size());
    if (n < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += samples[i];
        sxx += x * x;
        sxy += x * samples[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void BM_OTPPageSoak(benchmark::State& state) {
    using namespace obrix::platform;
    const int payments = fromEnvironment("SOAK_PAYMENTS", 150);
    const int warmup = fromEnvironment("SOAK_WARMUP", 1);
    auto store = fromEnvironment("SOAK_KEEP_DEFAULT_STORE", 0) ? WebsiteDataStore::defaultDataStore() : nullptr;
    auto window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto payOnce = [&] {
        auto acs = challenge();
        if (!acs) return false;
        OTPPayment payment(root, acs);
        const bool paid = payment.pay();
        payment.end();
        return paid;
    };
    for (auto _ : state) {
        for (int i = 0; i < warmup; ++i)
            if (!payOnce()) return state.SkipWithError("a warm-up payment did not end in an outcome");
        std::vector<double> resident{residentKB()}, heap{heapKB()};
        for (int i = 0; i < payments; ++i) {
            if (!payOnce()) return state.SkipWithError("a payment did not end in an outcome");
            resident.push_back(residentKB());
            heap.push_back(heapKB());
            if ((i + 1) % 25 == 0)
                std::printf("payment %3d: resident %.1f MB, heap in use %.2f MB\n", i + 1, resident.back() / 1024,
                            heap.back() / 1024);
        }
        // The second half alone: what is left once the first payments have filled the caches.
        const std::vector<double> laterResident(resident.begin() + static_cast<long>(resident.size() / 2), resident.end());
        const std::vector<double> laterHeap(heap.begin() + static_cast<long>(heap.size() / 2), heap.end());
        state.counters["payments"] = payments;
        state.counters["rss_start_MB"] = resident.front() / 1024;
        state.counters["rss_end_MB"] = resident.back() / 1024;
        state.counters["rss_kB_per_payment"] = slope(resident);
        state.counters["heap_kB_per_payment"] = slope(heap);
        state.counters["rss_kB_per_payment_2nd_half"] = slope(laterResident);
        state.counters["heap_kB_per_payment_2nd_half"] = slope(laterHeap);
        std::printf("after %d warm-up payment(s), %d payments: resident %.1f -> %.1f MB, %.2f kB per payment; "
                    "heap in use %.1f -> %.1f MB, %.2f kB per payment\n",
                    warmup, payments, resident.front() / 1024, resident.back() / 1024, slope(resident),
                    heap.front() / 1024, heap.back() / 1024, slope(heap));
        std::printf("second half: resident %.2f kB per payment, heap in use %.2f kB per payment\n", slope(laterResident),
                    slope(laterHeap));
    }
    // What the run's window and root screen held on to goes with them.
    window.reset();
    root.reset();
    MainQueue::runFor(std::chrono::milliseconds(500));
    std::printf("with the window gone: heap in use %.2f MB\n", heapKB() / 1024);
}

BENCHMARK(BM_OTPPageSoak)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return obrix::bench::runBenchmarks(argc, argv); }
