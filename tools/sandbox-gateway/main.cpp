// The sandbox gateway: an HTTPS stand-in for the payment gateway, on loopback, for tests and the demo.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/ssl.h>

#include "Certificates.h"
#include "Gateway.h"

namespace {

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 's';
    [[maybe_unused]] auto written = write(stopPipe[1], &byte, 1);
}

struct Options {
    std::string host = "127.0.0.1";
    int port = 8443;
    std::filesystem::path stateDir = "sandbox-gateway-state";
    sandbox::CertFault fault = sandbox::CertFault::none;
    unsigned keyBits = 2048;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr,
                 "sandbox-gateway: %s\n"
                 "usage: obrix-sandbox-gateway [--listen HOST:PORT] [--state-dir DIR]\n"
                 "                             [--cert-fault self-signed|expired|wrong-host]\n"
                 "                             [--key-bits 1024|2048|3072|4096]\n",
                 problem.c_str());
    std::exit(2);
}

bool parseListen(const std::string& text, Options& options) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = text.substr(colon + 1);
    if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) return false;
    options.port = std::stoi(port);
    options.host = host;
    return options.port <= 65535;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--listen") {
            if (!parseListen(value(), options)) usage("--listen wants HOST:PORT");
        } else if (arg == "--state-dir") {
            options.stateDir = value();
        } else if (arg == "--cert-fault") {
            auto fault = sandbox::parseCertFault(value());
            if (!fault) usage("--cert-fault wants self-signed, expired or wrong-host");
            options.fault = *fault;
        } else if (arg == "--key-bits") {
            const std::string bits = value();
            if (bits != "1024" && bits != "2048" && bits != "3072" && bits != "4096")
                usage("--key-bits wants 1024, 2048, 3072 or 4096");
            options.keyBits = static_cast<unsigned>(std::stoul(bits));
        } else if (arg == "--help" || arg == "-h") {
            usage("help");
        } else {
            usage("unknown option " + arg);
        }
    }
    return options;
}

std::string printableHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

[[noreturn]] void cannotListen(const Options& options, const std::string& reason) {
    std::fprintf(stderr,
                 "sandbox-gateway: cannot listen on %s:%d: %s\n"
                 "sandbox-gateway: choose another address with --listen HOST:PORT (port 0 picks a free one)\n",
                 printableHost(options.host).c_str(), options.port, reason.c_str());
    std::exit(1);
}

// Binds a socket of its own to the address the server will listen on, the way the server binds, and ends
// the program with the system's reason when that fails: before anything is written to the state folder.
void checkListenAddress(const Options& options) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (const int error = getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); error != 0)
        cannotListen(options, gai_strerror(error));
    int reason = 0;
    bool bound = false;
    for (auto* candidate = found; candidate && !bound; candidate = candidate->ai_next) {
        const int sock = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (sock < 0) {
            reason = errno;
            continue;
        }
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bound = bind(sock, candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(sock, 1) == 0;
        if (!bound) reason = errno;
        close(sock);
    }
    freeaddrinfo(found);
    if (!bound) cannotListen(options, std::strerror(reason));
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    // A termination signal only writes to a pipe; a thread of its own then stops the server cleanly.
    if (pipe2(stopPipe, O_CLOEXEC) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    checkListenAddress(options);
    // What the state folder held before this start, so that a failure below leaves it as it was.
    const bool stateExisted = std::filesystem::exists(options.stateDir);
    auto removeNewState = [&] {
        std::error_code ignored;
        if (!stateExisted) std::filesystem::remove_all(options.stateDir, ignored);
    };

    sandbox::ServerIdentity identity;
    try {
        identity = sandbox::prepareServerIdentity(options.stateDir, options.fault);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sandbox-gateway: cannot prepare certificates: %s\n", e.what());
        removeNewState();
        return 1;
    }
    const bool sendChain = options.fault != sandbox::CertFault::selfSigned;

    httplib::SSLServer server([&](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        return SSL_CTX_use_certificate(&ctx, identity.leaf.get()) == 1 &&
               SSL_CTX_use_PrivateKey(&ctx, identity.leafKey.get()) == 1 &&
               SSL_CTX_check_private_key(&ctx) == 1 &&
               (!sendChain || SSL_CTX_add1_chain_cert(&ctx, identity.authority.get()) == 1);
    });
    if (!server.is_valid()) {
        std::fprintf(stderr, "sandbox-gateway: TLS set-up failed\n");
        removeNewState();
        return 1;
    }
    // The library listens with a backlog of 5, which drops connections when tests open many at once: note
    // the listening socket as it is made and widen its backlog once it is bound.
    int listeningSocket = -1;
    server.set_socket_options([&](socket_t sock) {
        httplib::default_socket_options(sock);
        listeningSocket = sock;
    });
    server.set_payload_max_length(1 << 20);
    server.set_tcp_nodelay(true);
    // An idle kept-alive connection must not hold up stopping for long.
    server.set_keep_alive_timeout(2);
    // Request lines only: no bodies, no header values.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "sandbox-gateway: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(options.host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(options.host, port)) {
        port = 0;
    }
    if (port == 0) {
        // Taken in the moment since the check above.
        const int reason = errno;
        removeNewState();
        cannotListen(options, reason ? std::strerror(reason) : "the address was taken meanwhile");
    }

    if (listeningSocket < 0 || ::listen(listeningSocket, SOMAXCONN) != 0) {
        std::fprintf(stderr, "sandbox-gateway: cannot widen the listen backlog\n");
        removeNewState();
        return 1;
    }

    const std::string address = printableHost(options.host) + ":" + std::to_string(port);
    sandbox::Gateway gateway(address, options.keyBits);
    gateway.install(server);

    std::atomic<bool> listenEnded{false};
    std::thread stopper([&] {
        char byte = 0;
        while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        gateway.shutdown();
        // A stop before the server runs would be lost: wait for it to run (or to have given up).
        while (!server.is_running() && !listenEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });

    std::printf("listening on %s\n", address.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "sandbox-gateway: listening on %s, state folder %s%s\n", address.c_str(),
                 options.stateDir.c_str(), options.fault == sandbox::CertFault::none ? "" : ", faulty certificate");

    server.listen_after_bind();
    listenEnded = true;
    gateway.shutdown();
    // The server may also have ended on its own: wake the stopping thread either way.
    onStopSignal(0);
    stopper.join();
    return 0;
}
