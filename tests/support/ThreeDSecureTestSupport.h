#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewTreeDump.h>
#include <obrix/Platform/UI/Window.h>

#include "Controllers/OTPViewController.h"
#include "Model/Service/ACSData.h"
#include "Platform/UI/NavigationBar.h"
#include "Platform/Web/WebView.h"
#include "Security/RSA/RSAWrapper.h"
#include "support/SandboxGateway.h"
#include "support/WebTestSupport.h"

namespace obrix::test {

// The entry object's place: records every report.
class RecordingModalDelegate : public PaymentModalViewDelegate {
public:
    struct Report {
        std::string kind;  // "result" or "fetched"
        std::shared_ptr<PaymentResponse> result;
        std::shared_ptr<QUARNError> error;
    };
    std::vector<Report> reports;
    void onPaymentSelected(std::shared_ptr<PaymentScheme>) override {}
    void onPaymentSchemeFetched(std::shared_ptr<QUARNError> error) override {
        reports.push_back({"fetched", nullptr, std::move(error)});
    }
    void onPaymentResult(std::shared_ptr<PaymentResponse> result, std::shared_ptr<QUARNError> error) override {
        reports.push_back({"result", std::move(result), std::move(error)});
    }
};

// Where the page lays out the element: the middle of its box, in the web view's coordinates.
inline std::optional<platform::Point> middleOf(const std::shared_ptr<platform::WebView>& webView, const std::string& id) {
    auto value = pageValue(webView, "(function () { var r = document.getElementById('" + id +
                                        "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    if (!value || !value->is_array() || value->size() != 2) return std::nullopt;
    return platform::Point{(*value)[0].get<double>(), (*value)[1].get<double>()};
}

// The payer taps the issuer's password field, types the password key by key and taps Submit, all through
// the engine's own input events.
inline bool typePassword(const std::shared_ptr<platform::WebView>& webView, const std::string& password) {
    if (!pageHolds(webView, "document.getElementById('otp') !== null && document.readyState === 'complete'"))
        return false;
    auto field = middleOf(webView, "otp");
    auto submit = middleOf(webView, "submit");
    if (!field || !submit) return false;
    webView->tapAtPoint(*field);
    const auto shortly = std::chrono::seconds(5);
    if (!pageHolds(webView, "document.activeElement === document.getElementById('otp')", shortly)) return false;
    webView->typeText(password);
    if (!pageHolds(webView, "document.getElementById('otp').value === " + nlohmann::json(password).dump(), shortly))
        return false;
    webView->tapAtPoint(*submit);
    return true;
}

// The bar's Back, tapped as a payer would: once the page in the web view has loaded and the bar takes taps
// again. A tap that reaches nothing says what the window held.
inline ::testing::AssertionResult tapBarBack(const std::shared_ptr<platform::Window>& window,
                                             const std::shared_ptr<platform::NavigationBar>& bar,
                                             const std::shared_ptr<platform::WebView>& webView) {
    if (!bar) return ::testing::AssertionFailure() << "no bar";
    if (webView && !pageHolds(webView, "document.readyState === 'complete'"))
        return ::testing::AssertionFailure() << "the page does not finish loading";
    if (!platform::MainQueue::runUntil([&] { return bar->isUserInteractionEnabled(); }, std::chrono::seconds(10)))
        return ::testing::AssertionFailure() << "the bar takes no taps";
    auto back = bar->backButton();
    if (window->tapView(back)) return ::testing::AssertionSuccess();
    auto hit = back->window() ? window->hitTest(back->convertPointToView(
                                    {back->bounds().midX(), back->bounds().midY()}, nullptr))
                              : nullptr;
    return ::testing::AssertionFailure() << "the tap on Back reached "
                                         << (hit ? platform::viewTreeDescription(hit) : std::string("nothing"))
                                         << " in\n" << platform::viewTreeDescription(window);
}

// A card payment the sandbox gateway has asked to pass 3-D Secure: its ACS data, as the card answer held it.
inline std::shared_ptr<ACSData> threeDSecureChallenge(const SandboxGateway& gateway, const SandboxGateway::Merchant& merchant,
                                                      const std::string& merchantTxnRef) {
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
    if (!answer.contains("acsUrl")) return nullptr;
    return std::make_shared<ACSData>(answer.value("acsUrl", ""), answer.value("pareq", ""), answer.value("termUrl", ""),
                                     answer.value("md", ""));
}

// A web server that answers every request with a page it resets in the middle of its body: the load commits,
// then fails.
class CutOffServer {
public:
    CutOffServer()
        : server_([](int client, const std::string&) {
              const std::string chunk = "<html><head><title>cut</title></head><body>" + std::string(4096, ' ') + "<p>partial";
              char size[16];
              std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
              const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                       std::string(size) + chunk + "\r\n";
              (void)!write(client, head.data(), head.size());
              // Time for the engine to commit the page, then a reset before the last chunk.
              std::this_thread::sleep_for(scaled(std::chrono::milliseconds(500)));
              linger reset{1, 0};
              setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
          }) {}
    int port() const { return server_.port(); }

private:
    LoopbackServer server_;
};

}  // namespace obrix::test
