#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace obrix::test {

// A loopback server for what the sandbox gateway cannot do: hold connections without a word, or answer
// over TLS a byte at a time. Each accepted connection is served in turn on the server's own thread; the
// destructor stops it and closes every connection.
class RawServer {
public:
    struct Options {
        // Accept and never send anything, not even the TLS handshake.
        bool silent = false;
        // The bytes answered to each request (status line, header fields and body), sent one at a time
        // with the gap between them; the connection is closed afterwards.
        std::string answer;
        std::chrono::milliseconds gap{0};
        // Trickle the encrypted bytes instead: the answer goes out as one TLS record, a byte of it at a time.
        bool trickleRecordBytes = false;
        // The server's certificate and key (PEM), e.g. the sandbox gateway's server.pem and server-key.pem.
        std::string certificateFile;
        std::string keyFile;
    };

    explicit RawServer(Options options);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // "127.0.0.1:PORT".
    std::string host() const;
    // Every request received so far (request line, header fields and body), in arrival order.
    std::vector<std::string> requests() const;
    // Connections accepted so far.
    int connections() const { return connections_.load(); }

private:
    void run();
    void serve(int client);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace obrix::test
