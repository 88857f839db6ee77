#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Web/WebView.h"
#include "support/SandboxGateway.h"
#include "support/WebTestSupport.h"

namespace obrix::test {

using namespace std::chrono_literals;

// The bank's test accounts of the sandbox gateway (its README).
struct BankAccounts {
    static constexpr const char* approved = "SBX-ACC-0001";
    static constexpr const char* insufficientFunds = "SBX-ACC-0051";  // "SBX-DD51", action "2"
    static constexpr const char* closed = "SBX-ACC-0014";             // "SBX-DD14", action "1"
};

// A payer at the web view: the scripts act in the page itself (choose, click), as a payer's taps would.
class WebPayer {
public:
    explicit WebPayer(std::shared_ptr<platform::WebView> webView) : webView_(std::move(webView)) {}

    // The script's value, or nothing when it fails or gives no answer in time.
    std::optional<nlohmann::ordered_json> evaluate(const std::string& script, std::chrono::milliseconds bound = 5s) const {
        return pageValue(webView_, script, bound);
    }

    // Evaluates the script until it gives true (bounded).
    bool waitFor(const std::string& script, std::chrono::milliseconds bound = 30s) const {
        return pageHolds(webView_, script, bound);
    }

    // Whether the main frame shows the path, fully loaded.
    bool showsPath(const std::string& path, std::chrono::milliseconds bound = 30s) const {
        return waitFor("location.pathname === " + nlohmann::json(path).dump() + " && document.readyState === 'complete'",
                       bound);
    }

    // Taps the element with the id, as a payer's finger would, once it is there (in the frame with that id
    // when given): the engine gets a real button press and release at the element's middle.
    bool click(const std::string& id, const std::string& frameId = "") const {
        const std::string frame = frameId.empty() ? "null" : "document.getElementById(" + nlohmann::json(frameId).dump() + ")";
        const std::string document = "(" + frame + " ? (" + frame + ".contentDocument) : document)";
        const std::string element = "(" + document + " && " + document + ".getElementById(" +
                                    nlohmann::json(id).dump() + "))";
        if (!waitFor("!!" + element + " && " + document + ".readyState === 'complete'")) return false;
        auto middle = evaluate("(function () { var f = " + frame + ", e = " + element +
                               "; e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                               " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
                               " if (f) { var o = f.getBoundingClientRect(); x += o.left + f.clientLeft; y += o.top + f.clientTop; }"
                               " return [x, y]; })()");
        if (!middle || !middle->is_array() || middle->size() != 2) return false;
        webView_->tapAtPoint(platform::Point{(*middle)[0].get<double>(), (*middle)[1].get<double>()});
        return true;
    }

    // Chooses the bank account in the bank's frame as a keyboard user does (the list focused, the first
    // letter of the account's entry typed) and taps Continue.
    bool chooseAccount(const std::string& account) const {
        const std::string frame = "document.getElementById('bankFrame').contentDocument";
        if (!waitFor("!!document.getElementById('bankFrame') && !!" + frame + " && !!" + frame +
                     ".getElementById('account') && " + frame + ".readyState === 'complete'"))
            return false;
        auto letter = evaluate("(function () { var s = " + frame + ".getElementById('account'); s.focus();"
                               " for (var i = 0; i < s.options.length; i++) if (s.options[i].value === " +
                               nlohmann::json(account).dump() + ") return s.options[i].text.charAt(0); return null; })()");
        if (!letter || !letter->is_string()) return false;
        webView_->typeText(letter->get<std::string>());
        if (!waitFor(frame + ".getElementById('account').value === " + nlohmann::json(account).dump(), 5s)) return false;
        return click("continue", "bankFrame");
    }

    // The whole road through the bank's pages: account, window.open, the guest page, Pay.
    bool payWith(const std::string& account) const {
        return chooseAccount(account) && showsPath("/sandbox/debit/login") && click("authorize") &&
               showsPath("/sandbox/debit/authorize") && click("pay");
    }

    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

private:
    std::shared_ptr<platform::WebView> webView_;
};

// The random transaction value of a fresh payment of the merchant, as the service list gave it.
inline std::string openDebitTransaction(const SandboxGateway& gateway, const SandboxGateway::Merchant& merchant,
                                        const std::string& merchantTxnRef) {
    const std::string txnReq =
        nlohmann::json{{"msg", {{"merchantTxnRef", merchantTxnRef}, {"amount", "30.00"}}}}.dump();
    auto list = gateway.requestServiceList(merchant, txnReq).json();
    return list.contains("msg") ? list["msg"].value("txnRand", "") : "";
}

}  // namespace obrix::test
