// A merchant application's use of the payment service: what it reports about this device, whether the
// gateway's host can be reached, and one card payment through the gateway from opening to the answer.
//
// The merchant's key identifier and secret are settings (OBRIX_DEMO_KEY_ID, OBRIX_DEMO_MERCHANT_SECRET);
// their defaults are the sandbox gateway's published test merchant. A real merchant signs its request on
// its own server, never in the app.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <obrix/Obrix.h>

#include "Model/Service/PaymentManager.h"
#include "Util/Util.h"

namespace {

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The merchant's signature of its transaction request: lowercase hexadecimal HMAC-SHA256.
std::string sign(const std::string& text, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// Waits for the one callback of an operation that answers on its request queue.
class Step {
public:
    void finish(bool ok, std::string outcome) {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            ok_ = ok;
            outcome_ = std::move(outcome);
        }
        changed_.notify_all();
    }
    // False when the step failed or gave no answer within the bound.
    bool wait(const char* name, std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, bound, [&] { return done_; })) {
            std::printf("%s: no answer within %lld s\n", name, static_cast<long long>(bound.count()));
            return false;
        }
        std::printf("%s: %s\n", name, outcome_.c_str());
        return ok_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool ok_ = false;
    std::string outcome_;
};

std::string failureText(const std::shared_ptr<obrix::QUARNError>& error) {
    if (!error) return "failed without an error";
    return "failed, response code " + error->responseCode().value_or("-") + ", action code " +
           error->actionCode().value_or("-");
}

int runPayment() {
    using namespace obrix;
    const std::string keyId = setting("OBRIX_DEMO_KEY_ID", "sandbox-merchant");
    const std::string secret = setting("OBRIX_DEMO_MERCHANT_SECRET", "sandbox-merchant-secret");
    const auto bound = std::chrono::seconds(static_cast<long long>(Settings::shared().requestTimeoutSeconds) + 10);

    const std::string txnReq =
        nlohmann::ordered_json{{"ss", "1"}, {"msg", {{"merchantTxnRef", "DEMO-ORDER-1"}, {"amount", "12.50"}}}}.dump();
    auto manager = PaymentManager::sharedInstance();
    try {
        manager->setCheckOutInfoWithApiKey(keyId, sign(txnReq, secret), txnReq);
    } catch (const SessionSetupError& error) {
        std::printf("open payment: failed, error code %s\n", error.errorCode().c_str());
        return 1;
    }
    std::printf("open payment: opened for merchant order DEMO-ORDER-1\n");

    Step services;
    manager->getPaymentServiceWithSuccess(
        [&](std::shared_ptr<PaymentSchemeList> schemes) {
            std::string names;
            for (const auto& scheme : *schemes) names += (names.empty() ? "" : ", ") + scheme->name().value_or("?");
            services.finish(true, std::to_string(schemes->size()) + " services offered (" + names + ")");
        },
        [&](std::shared_ptr<QUARNError> error) { services.finish(false, failureText(error)); });
    if (!services.wait("service list", bound)) return 1;

    std::shared_ptr<PaymentScheme> card;
    for (const auto& scheme : *manager->getCardPaymentScheme())
        if (scheme->serviceType() && scheme->serviceType()->name() == enumServiceType[0]) card = scheme;
    if (!card) {
        std::printf("card payment: the gateway offered no card service\n");
        return 1;
    }

    // The sandbox's test card that is approved without 3-D Secure.
    auto enc = manager->encryptCreditInfo("4111111111111111", "123", nullptr);
    if (!enc || enc->empty()) {
        std::printf("encrypt card: failed\n");
        return 1;
    }
    std::printf("encrypt card: test card encrypted with the transaction's RSA key (%zu characters)\n", enc->size());

    Step submission;
    manager->make3DSPayment(
        card, "", "12", "2030", "", enc,
        [&](std::shared_ptr<Payment3DResponse> answer) {
            if (answer->acs()) {
                submission.finish(true, "the issuer asks for 3-D Secure");
                return;
            }
            bool signedAnswer = answer->hmac() && answer->keyId();
            submission.finish(true, std::string("approved without 3-D Secure, ") +
                                        (signedAnswer ? "signed answer received" : "answer without signature"));
        },
        [&](std::shared_ptr<QUARNError> error) { submission.finish(false, failureText(error)); });
    return submission.wait("card submission", bound) ? 0 : 1;
}

}  // namespace

int main() {
    std::printf("device information: %s\n", obrix::Util::getDeviceInfo().c_str());
    const auto host = obrix::Settings::shared().effectiveProbeHost();
    std::printf("connectivity to %s: %s\n", host.c_str(), obrix::Util::isConnected() ? "reachable" : "unreachable");
    std::printf("gateway: https://%s\n", obrix::Settings::shared().gatewayServiceHost.c_str());
    return runPayment();
}
