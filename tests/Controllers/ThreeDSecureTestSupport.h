/*
 * Supplies what tests of the 3-D Secure step need around them: a delegate that keeps the reports
 * it gets, a challenge fetched from the sandbox gateway, and two kinds of failing address. The
 * delegate stores reports in order of arrival, so a test can check their number as well as their
 * content. The challenge takes two gateway calls, and the second uses the key and txnRand from the
 * first. Of the failing addresses, one breaks off while the page loads and the other has no
 * listener.
 */
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Controllers/OTPViewController.h"
#include "Controllers/PaymentModalViewDelegate.h"
#include "Model/Service/ACSData.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/UI/Window.h"
#include "Security/RSA/RSAWrapper.h"
#include "support/SandboxGateway.h"

namespace obrix::test {

// The entry object's place: records every report.
class RecordingModalDelegate : public PaymentModalViewDelegate {
public:
    // A "fetched" report carries no result, so its result is null; kind tells the two callbacks
    // apart.
    struct Report {
        std::string kind;  // "result" or "fetched"
        std::shared_ptr<PaymentResponse> result;
        std::shared_ptr<QUARNError> error;
    };
    std::vector<Report> reports;
    // A selection leaves no record, so reports.size() counts fetch and result calls alone.
    void onPaymentSelected(std::shared_ptr<PaymentScheme>) override {}
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override {
        reports.push_back({"fetched", nullptr, std::move(error)});
    }
    void onPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error) override {
        reports.push_back({"result", std::move(result), std::move(error)});
    }
};

// A card payment the sandbox gateway has asked to pass 3-D Secure: its ACS data, as the card answer held it.
inline std::shared_ptr<ACSData> threeDSecureChallenge(const SandboxGateway& gateway, const SandboxGateway::Merchant& merchant,
                                                      const std::string& merchantTxnRef) {
    // The nested braces make msg an object with two members; amount goes out as text, not as a
    // number.
    const std::string txnReq = nlohmann::json{{"msg", {{"merchantTxnRef", merchantTxnRef}, {"amount", "12.50"}}}}.dump();
    auto list = gateway.requestServiceList(merchant, txnReq).json();
    if (!list.contains("msg")) return nullptr;
    const auto& msg = list["msg"];
    const std::string enc = RSAWrapper().performRSAEncryptionForData(
        std::string("cardNo=") + SandboxGateway::Cards::threeDSecure + ",cvv=123", msg.value("rsaModulus", ""),
        msg.value("rsaExponent", ""));
    auto answer = gateway
                      .post("/GW2/credit/panSubmit",
                            nlohmann::json{{"txnRand", msg.value("txnRand", "")}, {"enc", enc}, {"paymentMode", "CC"}}.dump())
                      .json();
    // Null means that no challenge was given. Only acsUrl decides this; other absent fields become
    // empty strings.
    if (!answer.contains("acsUrl")) return nullptr;
    return std::make_shared<ACSData>(answer.value("acsUrl", ""), answer.value("pareq", ""), answer.value("termUrl", ""),
                                     answer.value("md", ""));
}

// A web server that answers every request with a page it cuts off after the first bytes: the load commits,
// then fails.
class CutOffServer {
public:
    CutOffServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address asks for port 0, so the system picks a free one and getsockname reads
        // back which.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Listening starts before the constructor returns, so a client can connect even before the
        // thread reaches accept.
        listen(fd_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                int client = accept(fd_, nullptr, nullptr);
                // A failed accept is the way out of the loop; the destructor brings it about.
                if (client < 0) return;
                char buffer[4096];
                (void)!read(client, buffer, sizeof buffer);
                const std::string chunk = "<html><head><title>cut</title></head><body>" + std::string(4096, ' ') + "<p>partial";
                char size[16];
                // The size line of a chunk is in hex: 43 + 4096 + 10 bytes make 4149, written as
                // 1035.
                std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
                const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                         std::string(size) + chunk + "\r\n";
                (void)!write(client, head.data(), head.size());
                // The pause gives the client time to read the first bytes, since a reset can
                // discard what it has not read yet.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                // A reset in the middle of the body, before its last chunk.
                linger reset{1, 0};
                // With lingering on and a time of zero, close sends a reset instead of an orderly
                // end.
                setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(client);
            }
        });
    }
    ~CutOffServer() {
        // The shutdown wakes a thread blocked in accept, which must happen before the join or the
        // join would wait forever.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A free loopback port nothing listens on.
inline int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding makes the system choose the number; listen is not called, so the socket accepts no
    // connection.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}  // namespace obrix::test
