// The 3-D Secure road's pieces the benchmarks share: a fresh sandbox payment that asks for 3-D Secure, the
// payer's typing on the issuer's page, and the page's outcome. Needs the sandbox gateway (the framework's
// settings name it) and a display.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <obrix/Controllers/PaymentModalViewDelegate.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/ViewController.h>
#include <obrix/Util/Settings.h>

#include "Controllers/OTPViewController.h"
#include "Model/Service/ACSData.h"
#include "Security/RSA/RSAWrapper.h"
#include "support/HmacHex.h"

namespace obrix::bench {

using namespace std::chrono_literals;
using nlohmann::json;

inline constexpr const char* kMerchant = "sandbox-card-merchant";
inline constexpr const char* kSecret = "sandbox-card-merchant-secret";
inline constexpr const char* kPassword = "123456";
// The payer types the password and taps Submit; true once done, false while the field is not there yet.
inline const std::string kTypeScript =
    "(function () { var field = document.getElementById('otp'); if (!field || document.readyState !== 'complete')"
    " return false; field.focus(); var keys = '" + std::string(kPassword) + "'.split('');"
    " for (var i = 0; i < keys.length; i++) document.execCommand('insertText', false, keys[i]);"
    " document.getElementById('submit').click(); return true; })()";

inline size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

inline std::string post(const std::string& path, const std::string& body, const std::string& hmac = "") {
    const auto& settings = obrix::Settings::shared();
    std::string answer;
    CURL* curl = curl_easy_init();
    const std::string url = "https://" + settings.gatewayServiceHost + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!hmac.empty()) {
        headers = curl_slist_append(headers, (std::string("KeyId: ") + kMerchant).c_str());
        headers = curl_slist_append(headers, ("hmac: " + hmac).c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    if (settings.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile->c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}


// A fresh card payment that the sandbox asks to pass 3-D Secure.
inline std::shared_ptr<obrix::ACSData> challenge() {
    const std::string txnReq = json{{"msg", {{"merchantTxnRef", "BENCH-3DS"}, {"amount", "1.00"}}}}.dump();
    json list = json::parse(post("/GW2/TxnReqListener", txnReq, test::hmacHex(txnReq, kSecret)), nullptr, false);
    if (!list.is_object() || !list.contains("msg")) return nullptr;
    const json& msg = list["msg"];
    const std::string enc = obrix::RSAWrapper().performRSAEncryptionForData(
        "cardNo=4000000000003220,cvv=123", msg.value("rsaModulus", ""), msg.value("rsaExponent", ""));
    json answer = json::parse(
        post("/GW2/credit/panSubmit", json{{"txnRand", msg.value("txnRand", "")}, {"enc", enc}}.dump()), nullptr, false);
    if (!answer.is_object() || !answer.contains("acsUrl")) return nullptr;
    return std::make_shared<obrix::ACSData>(answer.value("acsUrl", ""), answer.value("pareq", ""),
                                            answer.value("termUrl", ""), answer.value("md", ""));
}

inline std::string redirectAddress(const obrix::ACSData& acs) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(acs.pareq()->data()), acs.pareq()->size());
    std::string address = "https://" + obrix::Settings::shared().gatewayWebHost +
                          "/GW2/pluginpages/acsRedirectForMobile.jsp?PaReq=" + encoded + "&TermUrl=" + *acs.termUrl() +
                          "&MD=" + *acs.md() + "&acsUrl=" + *acs.acsUrl();
    g_free(encoded);
    return address;
}

class Outcome : public obrix::PaymentModalViewDelegate {
public:
    bool reported = false;
    void onPaymentSelected(std::shared_ptr<obrix::PaymentScheme>) override {}
    void onPaymentSchemeFetched(std::shared_ptr<obrix::QUARNError>) override { reported = true; }
    void onPaymentResult(std::shared_ptr<obrix::PaymentResponse>, std::shared_ptr<obrix::QUARNError>) override {
        reported = true;
    }
};

// Evaluates the typing script until it reports the password typed (bounded); evaluate runs the script and
// hands its result (true once typed) to its callback.
inline bool typeWhenReady(const std::function<void(std::function<void(bool)>)>& evaluate) {
    bool typed = false;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!typed && std::chrono::steady_clock::now() < end) {
        bool answered = false;
        evaluate([&](bool done) {
            typed = done;
            answered = true;
        });
        obrix::platform::MainQueue::runUntil([&] { return answered; }, 5s);
        if (!typed) obrix::platform::MainQueue::runFor(10ms);
    }
    return typed;
}

inline bool typeWhenReady(obrix::platform::WebView& webView) {
    return typeWhenReady([&webView](std::function<void(bool)> answer) {
        webView.evaluateJavaScript(kTypeScript, [answer](std::optional<nlohmann::ordered_json> value,
                                                         std::shared_ptr<obrix::platform::Error>) {
            answer(value && *value == true);
        });
    });
}

// One payment through the framework's 3-D Secure page presented over the root: the redirect page, the password
// typed on the issuer's page, the gateway's last page; then the page is dismissed and let go.
class OTPPayment {
public:
    OTPPayment(const std::shared_ptr<obrix::platform::ViewController>& root, std::shared_ptr<obrix::ACSData> acs)
        : root_(root), outcome_(std::make_shared<Outcome>()), page_(std::make_shared<obrix::OTPViewController>()) {
        using namespace obrix::platform;
        page_->setViewLoader([](ViewController& controller) {
            auto& otp = static_cast<obrix::OTPViewController&>(controller);
            auto view = std::make_shared<View>(Rect(0, 0, 375, 667));
            auto container = std::make_shared<View>(Rect(0, 0, 375, 667));
            view->addSubview(container);
            otp.setView(view);
            otp.setWebViewContainer(container);
        });
        page_->setAcsData(std::move(acs));
        page_->setModalViewDelegate(outcome_);
    }

    // Presents the page and pays; true once the page has reported.
    bool pay() {
        using obrix::platform::MainQueue;
        root_->presentViewController(page_, false, nullptr);
        return typeWhenReady(*page_->webView()) && MainQueue::runUntil([&] { return outcome_->reported; }, 30s);
    }

    // Dismisses the page and lets go of it.
    void end() {
        using obrix::platform::MainQueue;
        bool gone = false;
        root_->dismissViewControllerAnimated(false, [&] { gone = true; });
        MainQueue::runUntil([&] { return gone; }, 5s);
        page_.reset();
        MainQueue::runFor(20ms);
    }

private:
    std::shared_ptr<obrix::platform::ViewController> root_;
    std::shared_ptr<Outcome> outcome_;
    std::shared_ptr<obrix::OTPViewController> page_;
};

// Runs the registered benchmarks with the engine's data folders in a temporary folder, out of the real home;
// 1 without a display.
inline int runBenchmarks(int argc, char** argv) {
    gchar* home = g_dir_make_tmp("obrix-bench-XXXXXX", nullptr);
    if (home) {
        setenv("XDG_DATA_HOME", home, 1);
        setenv("XDG_CACHE_HOME", home, 1);
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!obrix::platform::WebView::canMakeEngineViews()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    obrix::platform::MainQueue::runFor(std::chrono::milliseconds(500));
    if (home) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        g_free(home);
    }
    return 0;
}

}  // namespace obrix::bench
