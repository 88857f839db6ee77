// One service-list request through the gateway client, beside the curl command-line tool making the
// same POST to the same gateway. Run through bench/service-list-vs-curl.sh, which starts the sandbox
// gateway and sets the environment below.
//
//   obrix_ServiceListBench --once      one request through NetworkHandler, exit status 0 on an answer
//   obrix_ServiceListBench [benchmark flags]   both, in process, per request
//
// Environment: OBRIX_GATEWAY_SERVICE_HOST and OBRIX_CA_FILE (the framework's settings), OBRIX_BENCH_BODY
// (file holding the transaction request), OBRIX_BENCH_KEY_ID, OBRIX_BENCH_HMAC, and OBRIX_BENCH_TRUST: the
// curl tool's CA file, the system store and OBRIX_CA_FILE in one, so that both sides trust the same.
//
// Each row's cpu_ms counter is the CPU time of one request: the client's whole process (its workers
// included), or the curl process it spawned.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

#include <obrix/Util/Settings.h>

#include "Model/Service/NetworkHandler.h"

extern char** environ;

namespace {

struct Request {
    std::string keyId;
    std::string hmac;
    std::string bodyFile;
    std::string body;
    std::string trustFile;
};

const Request& request() {
    static const Request loaded = [] {
        Request r;
        auto env = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value ? value : "");
        };
        r.keyId = env("OBRIX_BENCH_KEY_ID");
        r.hmac = env("OBRIX_BENCH_HMAC");
        r.bodyFile = env("OBRIX_BENCH_BODY");
        r.trustFile = env("OBRIX_BENCH_TRUST");
        std::ifstream in(r.bodyFile, std::ios::binary);
        r.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }();
    return loaded;
}

// One request through the client; true when the gateway's answer was parsed into a service response.
bool serviceListThroughClient(const std::shared_ptr<obrix::NetworkHandler>& client) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false, answered = false;
    client->getServiceListWithApiKey(request().keyId, request().hmac, request().body,
                                     [&](std::shared_ptr<obrix::QUARNError> error,
                                         std::shared_ptr<obrix::ServiceResponse> response) {
                                         std::lock_guard lock(mutex);
                                         finished = true;
                                         answered = !error && response;
                                         done.notify_all();
                                     });
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; });
    return answered;
}

// The same POST made by the curl tool: same headers, same bytes, same trust.
bool serviceListThroughCurlTool() {
    const auto& settings = obrix::Settings::shared();
    std::string url = "https://" + settings.gatewayServiceHost + "/GW2/TxnReqListener";
    std::vector<std::string> args = {"curl", "-sS", "--fail", "-o", "/dev/null",
                                     "--cacert", request().trustFile,
                                     "-H", "KeyId: " + request().keyId,
                                     "-H", "hmac: " + request().hmac,
                                     "-H", "Content-Type: application/json",
                                     "-H", "Accept:",
                                     "--data-binary", "@" + request().bodyFile, url};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double milliseconds(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

// CPU time of this process (every thread) or of its waited-for children, in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

void BM_ServiceListThroughNetworkHandler(benchmark::State& state) {
    auto client = std::make_shared<obrix::NetworkHandler>();
    const double start = processCpuMs();
    for (auto _ : state)
        if (!serviceListThroughClient(client)) state.SkipWithError("no service-list answer");
    state.counters["cpu_ms"] = benchmark::Counter(processCpuMs() - start, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServiceListThroughNetworkHandler)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ServiceListThroughCurlTool(benchmark::State& state) {
    const double start = childrenCpuMs();
    for (auto _ : state)
        if (!serviceListThroughCurlTool()) state.SkipWithError("curl failed");
    state.counters["cpu_ms"] = benchmark::Counter(childrenCpuMs() - start, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServiceListThroughCurlTool)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--once") == 0)
        return serviceListThroughClient(std::make_shared<obrix::NetworkHandler>()) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
