/*
 * Runs a small TLS server on loopback that records each request it reads and sends back a
 * configured answer byte by byte. The constructor binds the port and starts one thread, which
 * accepts connections and serves them in turn, so a slow answer delays the next client. Other
 * threads read the recorded requests through a copy taken under the mutex. Destruction raises the
 * stop flag that the loops check, then joins the thread before closing sockets.
 */
#include "support/RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace obrix::test {

RawServer::RawServer(Options options) : options_(std::move(options)) {
    // A client that gives up mid-answer must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one; getsockname below reads it back for
    // host().
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw server: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
    // The flag must be set before the join, or run() would never return. held_ is filled by that
    // thread without a lock, so it is walked only after the join.
    stopping_ = true;
    thread_.join();
    for (int held : held_) ::close(held);
    ::close(listener_);
}

std::string RawServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawServer::run() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit brings the loop back to the stop flag even when no client connects.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        // A silent server accepts but never starts the handshake; the socket stays open until
        // destruction, so the client sees neither data nor a close.
        if (options_.silent) {
            held_.push_back(client);
            continue;
        }
        // A client that stops talking cannot hold the server (and its destructor) for long.
        timeval bound{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        serve(client);
        ::close(client);
    }
}

void RawServer::serve(int client) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL* ssl = nullptr;
    if (context && SSL_CTX_use_certificate_chain_file(context, options_.certificateFile.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(context, options_.keyFile.c_str(), SSL_FILETYPE_PEM) == 1)
        ssl = SSL_new(context);
    if (ssl && SSL_set_fd(ssl, client) == 1 && SSL_accept(ssl) == 1) {
        // The request: header fields up to the blank line, then as many body bytes as Content-Length says.
        std::string request;
        char buffer[4096];
        std::size_t expected = std::string::npos;
        // Until the blank line is found, expected is the largest size_t, so the loop ends only on
        // a failed read.
        while (request.size() < expected) {
            const int read = SSL_read(ssl, buffer, sizeof buffer);
            if (read <= 0) break;
            request.append(buffer, read);
            const auto end = request.find("\r\n\r\n");
            if (expected == std::string::npos && end != std::string::npos) {
                std::size_t body = 0;
                for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
                    const auto at = request.find(name);
                    // 17 is the length of either name with its leading CRLF and colon; strtoul
                    // skips the space after it.
                    if (at != std::string::npos && at < end) body = std::strtoul(request.c_str() + at + 17, nullptr, 10);
                }
                // With the blank line at offset 100 and a length of 20, reading stops at 124
                // bytes.
                expected = end + 4 + body;
            }
        }
        {
            // Recorded before answering, so a client that has seen any of the answer finds its
            // request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        auto pause = [&] {
            if (options_.gap.count() > 0) std::this_thread::sleep_for(options_.gap);
        };
        if (options_.trickleRecordBytes) {
            // Encrypt into memory, then hand the socket the record's bytes one by one.
            BIO* encrypted = BIO_new(BIO_s_mem());
            // The SSL object takes ownership of the memory buffer, and SSL_free releases it.
            SSL_set0_wbio(ssl, encrypted);
            if (SSL_write(ssl, options_.answer.data(), static_cast<int>(options_.answer.size())) > 0) {
                char byte = 0;
                while (!stopping_ && BIO_read(encrypted, &byte, 1) == 1) {
                    if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1) break;
                    pause();
                }
            }
        } else {
            // Each byte is written as a TLS record of its own, unlike the branch above, which
            // splits one record.
            for (char byte : options_.answer) {
                if (stopping_ || SSL_write(ssl, &byte, 1) != 1) break;
                pause();
            }
        }
        SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
    SSL_CTX_free(context);
}

}  // namespace obrix::test
