/*
 * Runs the gateway binary as a child process, learns its port from the first line it prints, and
 * talks to it over HTTPS with libcurl. The constructor forks and then blocks until that line
 * arrives; the destructor and a failed start both go through stop(), which ends the child before
 * it closes the pipe and removes an owned state folder. Requests meet in perform(), which uses a
 * new curl handle each time and reports a failed transfer in the Reply. The inspection calls build
 * on it but throw when the transfer fails or the status is not 200.
 */
#include "SandboxGateway.h"
#include "HmacHex.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace obrix::test {

namespace {

constexpr const char* kBinary = OBRIX_TEST_BINARY_DIR "/tools/sandbox-gateway/obrix-sandbox-gateway";
constexpr auto kStartBound = std::chrono::seconds(30);
constexpr auto kStopBound = std::chrono::seconds(5);

std::string makeTemporaryDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so the
    // string must be writable and holds the real path afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/obrix-sandbox-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// Reads the first line the gateway prints, within the bound.
std::string readFirstLine(int fd) {
    // One fixed deadline covers the whole loop, so interrupted polls and partial reads do not
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    std::string line;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("the sandbox gateway did not start in time");
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // On a timeout the loop goes back to the deadline check, which throws.
        if (ready <= 0) continue;
        char buffer[256];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // Zero means the child's end of the pipe is closed, for example because execv failed and
        // the child exited with 127.
        if (n <= 0) throw std::runtime_error("the sandbox gateway ended before listening");
        line.append(buffer, static_cast<std::size_t>(n));
    }
    line.resize(line.find('\n'));
    return line;
}

void initCurl() {
    // libcurl's global setup runs once per process, even when several threads make their first
    // request together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // libcurl aborts the transfer if a callback returns a different count than it was given, so
    // both callbacks report all bytes as taken.
    return size * count;
}

std::size_t appendHeader(char* data, std::size_t size, std::size_t count, void* target) {
    auto& reply = *static_cast<SandboxGateway::Reply*>(target);
    auto& headers = reply.headers;
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {  // a new answer after a redirect
        headers.clear();
        reply.headerNames.clear();
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        reply.headerNames.push_back(name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        // A repeated header keeps its last value here, while headerNames lists each occurrence. A
        // blank value is stored as an empty string.
        headers[name] = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
    return size * count;
}

}  // namespace

SandboxGateway::Merchant SandboxGateway::merchant() { return {"sandbox-merchant", "sandbox-merchant-secret"}; }
SandboxGateway::Merchant SandboxGateway::cardMerchant() {
    return {"sandbox-card-merchant", "sandbox-card-merchant-secret"};
}
SandboxGateway::Merchant SandboxGateway::qrMerchant() { return {"sandbox-qr-merchant", "sandbox-qr-merchant-secret"}; }
SandboxGateway::Merchant SandboxGateway::scenario(const std::string& name, const std::string& target) {
    // Name "n" with target "qr" gives the key id "sandbox-scenario:n@qr"; an empty target leaves
    // out the "@" part.
    return {"sandbox-scenario:" + name + (target.empty() ? "" : "@" + target), "sandbox-scenario-secret"};
}

SandboxGateway::SandboxGateway(std::vector<std::string> extraArgs, std::optional<std::string> stateDir) {
    ownsStateDir_ = !stateDir;
    faultyCertificate_ = std::find(extraArgs.begin(), extraArgs.end(), "--cert-fault") != extraArgs.end();
    stateDir_ = stateDir ? *stateDir : makeTemporaryDir();

    // Port 0 lets the system pick a free port; the real one is read back from the child's first
    // line.
    std::vector<std::string> args = {kBinary, "--listen", "127.0.0.1:0", "--state-dir", stateDir_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers refer into the strings of args, which must stay unchanged until exec. The
    // array is built before the fork because allocating in the child could deadlock on a lock
    // another thread held.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec keeps both ends out of other programs the test process starts. The copy dup2
    // makes on standard output does not carry the flag, so it survives exec.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error("cannot start the sandbox gateway");
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent id reveals that case.
        if (getppid() != parent) _exit(127);
        dup2(fds[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write end, or the read would never see end of file when the child
    // exits early.
    close(fds[1]);
    // Both members are set before the first line is read, so that stop() can clean up if reading
    // or parsing throws.
    pid_ = pid;
    stdoutFd_ = fds[0];
    try {
        const std::string line = readFirstLine(stdoutFd_);
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected first line: " + line);
        host_ = line.substr(prefix.size());
        port_ = std::stoi(host_.substr(host_.rfind(':') + 1));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the child and the
        // folder are released here.
        stop();
        throw;
    }
}

SandboxGateway::~SandboxGateway() { stop(); }

// Each part resets its own marker once done, so a later call from the destructor finds nothing
// left to release.
void SandboxGateway::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopBound;
        int status = 0;
        pid_t done = 0;
        // waitpid returns 0 while the child still runs, so this polls every 10 ms for up to five
        // seconds.
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(pid_, SIGKILL);
            // Blocks until the killed child is reaped, so it does not remain as a zombie.
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (stdoutFd_ >= 0) {
        close(stdoutFd_);
        stdoutFd_ = -1;
    }
    if (ownsStateDir_ && !stateDir_.empty()) {
        std::error_code ignored;
        // Comes after the child has ended, so the child cannot write into the folder during
        // removal. The error_code form reports failure without throwing, which matters in a
        // destructor.
        std::filesystem::remove_all(stateDir_, ignored);
        ownsStateDir_ = false;
    }
}

std::string SandboxGateway::localhostHost() const { return "localhost:" + std::to_string(port_); }

std::string SandboxGateway::caFile() const { return stateDir_ + "/ca.pem"; }

std::string SandboxGateway::url(const std::string& path) const { return "https://" + host_ + path; }

std::string SandboxGateway::hmacFor(const std::string& body, const std::string& secret) { return hmacHex(body, secret); }

void SandboxGateway::applyTo(obrix::Settings& settings) const {
    settings.gatewayServiceHost = host_;
    settings.gatewayWebHost = host_;
    settings.caFile = caFile();
}

std::optional<std::string> SandboxGateway::Reply::header(const std::string& lowerCaseName) const {
    auto it = headers.find(lowerCaseName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

nlohmann::json SandboxGateway::Reply::json() const {
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

namespace {

// No body makes a GET; a body, even an empty one, makes a POST.
SandboxGateway::Reply perform(const std::string& address, const std::optional<std::string>& body,
                              const SandboxGateway::RequestOptions& options, const std::string& defaultCa) {
    initCurl();
    SandboxGateway::Reply reply;
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("no curl handle");
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : options.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    if (body && !options.headers.count("Content-Type"))
        headers = curl_slist_append(headers, "Content-Type: application/json");
    // An empty "Expect:" removes the header libcurl may add to larger posts, which would make it
    // wait for a 100 answer before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    const std::string ca = options.caFile.value_or(defaultCa);

    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
    // Keeps libcurl from using signals for timeouts, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, options.verify ? 2L : 0L);
    if (!ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl does not copy these bytes, so body must outlive the transfer. The explicit size
        // lets a body with zero bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);

    const CURLcode code = curl_easy_perform(curl);
    reply.curlCode = code;
    // The buffer holds the more detailed message when libcurl filled it; otherwise the general
    // text for the code is used.
    if (code != CURLE_OK) reply.curlError = error[0] ? error : curl_easy_strerror(code);
    // The status stays 0 when no answer arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

SandboxGateway::Reply SandboxGateway::post(const std::string& path, const std::string& body,
                                           const RequestOptions& options) const {
    return perform("https://" + (options.host.empty() ? host_ : options.host) + path, body, options, caFile());
}

SandboxGateway::Reply SandboxGateway::get(const std::string& path, const RequestOptions& options) const {
    return perform("https://" + (options.host.empty() ? host_ : options.host) + path, std::nullopt, options, caFile());
}

SandboxGateway::Reply SandboxGateway::requestServiceList(const Merchant& merchant, const std::string& txnReq) const {
    RequestOptions options;
    // The signature covers the exact bytes posted, so txnReq must not be reformatted between
    // signing and sending.
    options.headers = {{"KeyId", merchant.keyId}, {"hmac", hmacFor(txnReq, merchant.secret)}};
    return post("/GW2/TxnReqListener", txnReq, options);
}

nlohmann::json SandboxGateway::lastReceived(const std::string& endpoint) const {
    RequestOptions options;
    // A gateway started with "--cert-fault" is queried without verification, so its record stays
    // readable.
    options.verify = !faultyCertificate_;
    const Reply reply = get("/sandbox/last", options);
    if (reply.curlCode != CURLE_OK || reply.status != 200)
        throw std::runtime_error("the inspection endpoint failed: " + reply.curlError);
    const nlohmann::json all = reply.json();
    // The contains check comes first because a const json object must not be indexed with a
    // missing key.
    return all.is_object() && all.contains(endpoint) ? all[endpoint] : nlohmann::json();
}

void SandboxGateway::resetInspection() const {
    RequestOptions options;
    options.verify = !faultyCertificate_;
    const Reply reply = post("/sandbox/reset", "", options);
    if (reply.curlCode != CURLE_OK || reply.status != 200)
        throw std::runtime_error("the inspection reset failed: " + reply.curlError);
}

}  // namespace obrix::test
