// The direct-debit pages: the gateway's start page and a bank's pages behind it, built to use what a payment
// page's scripts must cope with (frames, forms aimed at other windows, new windows, cookies and local storage,
// HTTP authentication, a body onload handler), ending on the gateway's last page with the outcome.
#include <chrono>
#include <thread>

#include <httplib.h>

#include "Gateway.h"
#include "PageText.h"

namespace sandbox {

using nlohmann::json;

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kBankTitle = "Sandbox Bank";
// These paths serve as routes and as the links and form actions inside the pages, so a change here
// moves both ends together.
constexpr const char* kFramePath = "/sandbox/debit/bank";
constexpr const char* kLoginPath = "/sandbox/debit/login";
constexpr const char* kTermsPath = "/sandbox/debit/terms";
constexpr const char* kHelpPath = "/sandbox/debit/help";
constexpr const char* kSlowPath = "/sandbox/debit/slow";
constexpr const char* kStatementPath = "/sandbox/debit/statement";
constexpr const char* kContinuePath = "/sandbox/debit/continue";
constexpr const char* kAuthorizePath = "/sandbox/debit/authorize";
constexpr const char* kConfirmPath = "/sandbox/debit/confirm";
constexpr const char* kCookieName = "sbxBankSession";
constexpr const char* kStorageKey = "sbxBankVisit";
constexpr int kSlowSeconds = 8;

// The bank's test accounts (published in the README): the one chosen decides the outcome.
struct BankAccount {
    const char* number;
    const char* label;
    const char* stageRespCode;  // empty: the debit is approved
    const char* actionCode;
};

// The frame lists the accounts in this order, so the first one, which is approved, is preselected.
// findAccount hands out pointers into this table, which stay valid for the whole run.
constexpr BankAccount kAccounts[] = {
    {"SBX-ACC-0001", "Everyday account (approved)", "", ""},
    {"SBX-ACC-0051", "Savings account (insufficient funds)", "SBX-DD51", "2"},
    {"SBX-ACC-0014", "Closed account", "SBX-DD14", "1"},
};

// Compares the whole number exactly. An empty number matches no entry and gives null just as an
// unknown one does, and debitConfirm refuses both.
const BankAccount* findAccount(const std::string& number) {
    for (const auto& account : kAccounts)
        if (number == account.number) return &account;
    return nullptr;
}

// Takes the text after the first question mark as it came: "/GW2/debit/init?txnRand=a+b" gives
// "txnRand=a+b". The decoded parameters would turn that plus sign into a space.
std::string rawQuery(const httplib::Request& req) {
    auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

std::string headerValue(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

std::string paramValue(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// The start request's query carries txnRand unencoded: it runs up to the last "&paymentMode=".
struct StartValues {
    std::optional<std::string> txnRand, paymentMode;
};

// Splits by position and decodes nothing. For "txnRand=a+b&paymentMode=DD" the prefix is 8
// characters long and the mark stands at 11, so txnRand is the 3 characters "a+b" and paymentMode
// starts at 11 + 13 = 24 with "DD".
StartValues parseStartQuery(const std::string& query) {
    StartValues v;
    const std::string first = "txnRand=", mode = "&paymentMode=";
    if (query.rfind(first, 0) != 0) return v;
    // Searching from the end keeps a txnRand whole that itself contains "&paymentMode=".
    const auto mark = query.rfind(mode);
    // Positions are unsigned, so a mark inside the prefix would make the subtraction below wrap
    // around. A mark at exactly 8 passes and gives an empty txnRand.
    if (mark == std::string::npos || mark < first.size()) {
        v.txnRand = query.substr(first.size());
        return v;
    }
    v.txnRand = query.substr(first.size(), mark - first.size());
    v.paymentMode = query.substr(mark + mode.size());
    return v;
}

void answerPage(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, kHtml);
}

void bankError(httplib::Response& res, int status, const std::string& why) {
    answerPage(res, status,
               htmlPage(kBankTitle, "<h1>Sandbox Bank</h1><p id=\"bankError\">" + escapeHtml(why) +
                                        "</p><p>Please go back to the shop.</p>"));
}

// Both texts land in double-quoted attributes; the escaping lets a value with quotes reach the
// form unchanged.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) + "\">";
}

std::string txnQuery(const std::string& txnRand) { return "?txn=" + formEncode(txnRand); }

}  // namespace

// Sets up the payer's way: debitInit shows the start page, whose frame loads debitBankFrame's
// form; that posts to debitLogin, which leads to debitAuthorize directly or through the terms, and
// debitConfirm settles the payment. From the frame on, txnRand travels as the parameter "txn". The
// handlers hold this gateway's address, so it must outlive the server's use of them.
void Gateway::installDirectDebitPages(httplib::Server& server) {
    auto handle = [this](void (Gateway::*step)(const httplib::Request&, httplib::Response&)) {
        return [this, step](const httplib::Request& req, httplib::Response& res) { (this->*step)(req, res); };
    };
    server.Post("/GW2/debit/init", handle(&Gateway::debitInit));
    server.Get("/GW2/debit/init", handle(&Gateway::debitInit));
    server.Get(kFramePath, handle(&Gateway::debitBankFrame));
    server.Post(kLoginPath, handle(&Gateway::debitLogin));
    server.Get(kAuthorizePath, handle(&Gateway::debitAuthorize));
    server.Post(kConfirmPath, handle(&Gateway::debitConfirm));
    server.Get(kTermsPath, [](const httplib::Request& req, httplib::Response& res) {
        const std::string txn = paramValue(req, "txn");
        answerPage(res, 200,
                   htmlPage(kBankTitle, "<h1 id=\"terms\">Terms of the direct debit</h1><p>The bank debits the "
                                        "amount once.</p><a id=\"accept\" href=\"" +
                                            escapeHtml(std::string(kContinuePath) + txnQuery(txn)) +
                                            "\">Accept and continue</a>"));
    });
    // The terms' way on: a server redirect to the authorisation page.
    server.Get(kContinuePath, [this](const httplib::Request& req, httplib::Response& res) {
        // A 303 has the browser fetch the new address with GET; "opened=terms" tells
        // debitAuthorize's record which way the payer came.
        res.status = 303;
        res.set_header("Location",
                       absoluteAddress(req, std::string(kAuthorizePath) + txnQuery(paramValue(req, "txn")) + "&opened=terms"));
    });
    // A statement whose connection breaks off in the middle of the page, after the page has begun to show.
    server.Get(kStatementPath, [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        // A length the body never reaches: the page ends short of it.
        res.set_content_provider(1 << 20, kHtml, [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Returning false ends the transfer, long before the announced 1 << 20 = 1048576 bytes
            // are out.
            if (offset > 0) return false;
            // The padding brings this one chunk above 8 KiB, and the pause after it leaves the
            // browser time to show the heading before the connection ends.
            const std::string start = "<!DOCTYPE html><html><head><title>Statement</title></head><body><h1 "
                                      "id=\"statement\">Statement</h1>" + std::string(8192, ' ');
            sink.write(start.data(), start.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
        });
    });
    server.Get(kHelpPath, [](const httplib::Request& req, httplib::Response& res) {
        answerPage(res, 200,
                   htmlPage(kBankTitle, "<h1 id=\"help\">Help</h1><p id=\"helpFrom\">" +
                                            escapeHtml(paramValue(req, "from")) + "</p>"));
    });
    server.Get(kSlowPath, [this](const httplib::Request&, httplib::Response& res) {
        // pause gives up early when the gateway shuts down, so a waiting request does not hold
        // that up for the full 8 seconds.
        if (!pause(kSlowSeconds)) {
            res.status = 503;
            return;
        }
        answerPage(res, 200, htmlPage(kBankTitle, "<h1 id=\"balance\">Balance</h1><p>Balance: 1 000.00</p>"));
    });
}

// Records the request before checking it, so refused starts can be inspected too. The checks run
// from the method over transaction and payment mode to the state, and the first failure decides
// the answer.
void Gateway::debitInit(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::debitInit, req);
    const std::string query = rawQuery(req);
    const StartValues values = parseStartQuery(query);
    annotate(Endpoint::debitInit, sequence, "contentType", headerValue(req, "Content-Type"));
    annotate(Endpoint::debitInit, sequence, "query", query);
    annotate(Endpoint::debitInit, sequence, "values",
             {{"txnRand", values.txnRand ? json(*values.txnRand) : json()},
              {"paymentMode", values.paymentMode ? json(*values.paymentMode) : json()}});
    annotate(Endpoint::debitInit, sequence, "cookie", req.has_header("Cookie") ? json(headerValue(req, "Cookie")) : json());
    if (req.method != "POST") {
        res.set_header("Allow", "POST");
        bankError(res, 405, "This page takes POST only.");
        return;
    }
    auto txn = values.txnRand ? findTransaction(*values.txnRand) : nullptr;
    std::string state;
    if (txn) {
        // Other requests change the state, so it is copied under the lock. txnRand and amount are
        // set before serviceList stores the transaction and are read without it.
        std::lock_guard lock(mutex_);
        state = txn->state;
    }
    // Both sides are optionals, so a missing paymentMode fails like a wrong one; the comparison is
    // exact, so "dd" fails too.
    if (!txn || values.paymentMode != std::optional<std::string>("DD")) {
        bankError(res, 404, "The bank does not know this payment.");
        return;
    }
    if (state != "open") {
        bankError(res, 409, "This payment is completed already.");
        return;
    }
    const std::string& txnRand = txn->txnRand;
    // A session cookie and a stored visit: the next payment must see neither.
    res.set_header("Set-Cookie", std::string(kCookieName) + "=" + formEncode(txnRand) + "; Path=/; Secure; SameSite=Lax");
    // The script reads the stored visit before it writes its own; the other way round each payment
    // would see itself as an earlier one. It stands ahead of the iframe because the frame's script
    // picks up sbxSeenBefore from its parent. The JSON dump turns txnRand into a quoted script
    // text.
    const std::string body =
        "<h1>Sandbox Bank</h1><p>Pay " + escapeHtml(txn->amount.is_string() ? txn->amount.get<std::string>() : "") +
        " by direct debit.</p>"
        "<script>window.sbxSeenBefore = localStorage.getItem('" + std::string(kStorageKey) + "') || '';"
        "localStorage.setItem('" + kStorageKey + "', " + json(txnRand).dump() + ");</script>"
        "<iframe id=\"bankFrame\" name=\"bankFrame\" width=\"360\" height=\"260\" src=\"" +
        escapeHtml(std::string(kFramePath) + txnQuery(txnRand)) +
        "\"></iframe>"
        // At the top level a form named "transfer" still stays in its own window, whatever its target says.
        "<form name=\"transfer\" id=\"topTransfer\" method=\"GET\" target=\"_blank\" action=\"" +
        std::string(kHelpPath) + "\">" + hidden("from", "top") +
        "<button id=\"topHelp\" type=\"submit\">Help</button></form>";
    answerPage(res, 200, htmlPage(kBankTitle, body));
}

// Checks only that the transaction exists; its state is tested again in debitConfirm. Nothing is
// recorded until the form reaches debitLogin.
void Gateway::debitBankFrame(const httplib::Request& req, httplib::Response& res) {
    const std::string txnRand = paramValue(req, "txn");
    if (!findTransaction(txnRand)) {
        bankError(res, 404, "The bank does not know this payment.");
        return;
    }
    std::string options;
    for (const auto& account : kAccounts)
        options += "<option value=\"" + std::string(account.number) + "\">" + escapeHtml(account.label) + " " +
                   account.number + "</option>";
    // "transfer" names no target, so it would stay in the frame; "help" aims at the top window.
    const std::string body =
        "<form name=\"transfer\" id=\"transfer\" method=\"POST\" action=\"" + std::string(kLoginPath) + "\">" +
        hidden("txn", txnRand) + "<input type=\"hidden\" id=\"storageSeen\" name=\"storageSeen\" value=\"\">" +
        "<label for=\"account\">Account</label> <select id=\"account\" name=\"account\">" + options +
        "</select> <button id=\"continue\" type=\"submit\">Continue</button></form>"
        "<form name=\"help\" id=\"frameHelp\" method=\"GET\" target=\"_top\" action=\"" + std::string(kHelpPath) + "\">" +
        hidden("from", "frame") + "<button id=\"help\" type=\"submit\">Help</button></form>"
        "<script>document.getElementById('storageSeen').value = (window.parent && window.parent.sbxSeenBefore) || '';"
        "</script>";
    answerPage(res, 200, htmlPage(kBankTitle, body));
}

// Keeps the chosen account in the transaction, where debitConfirm finds it; a later login replaces
// the choice.
void Gateway::debitLogin(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::debitLogin, req);
    const std::string txnRand = paramValue(req, "txn"), number = paramValue(req, "account");
    annotate(Endpoint::debitLogin, sequence, "account", number);
    annotate(Endpoint::debitLogin, sequence, "storageSeen", paramValue(req, "storageSeen"));
    annotate(Endpoint::debitLogin, sequence, "cookie", req.has_header("Cookie") ? json(headerValue(req, "Cookie")) : json());
    auto txn = findTransaction(txnRand);
    const BankAccount* account = findAccount(number);
    if (!txn || !account) {
        bankError(res, 400, "The bank does not know this payment or account.");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        txn->debitAccount = account->number;
    }
    const std::string authorize = std::string(kAuthorizePath) + txnQuery(txnRand);
    // window.open is expected to hand back the current window: where the page goes next says what it got.
    const std::string body =
        "<h1>Sandbox Bank</h1><p id=\"chosen\">Debit from " + escapeHtml(account->number) + "</p>"
        "<a id=\"terms\" href=\"" + escapeHtml(std::string(kTermsPath) + txnQuery(txnRand)) +
        "\" target=\"_blank\">Terms (new window)</a> "
        "<a id=\"balance\" href=\"" + std::string(kSlowPath) + "\">Balance</a> "
        "<a id=\"statement\" href=\"" + std::string(kStatementPath) + "\">Statement</a> "
        "<button id=\"stop\" type=\"button\" onclick=\"window.stop()\">Stop</button> "
        "<button id=\"authorize\" type=\"button\" onclick=\"var u = " + escapeHtml(json(authorize).dump()) +
        "; var w = window.open(u, 'bankAuthorize'); window.location.href = u + (w === window ? '&amp;opened=current' "
        ": '&amp;opened=other');\">Authorise</button>";
    answerPage(res, 200, htmlPage(kBankTitle, body));
}

void Gateway::debitAuthorize(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::debitAuthorize, req);
    const std::string txnRand = paramValue(req, "txn");
    // The presence of the header alone decides between "Signed in" and "Guest"; its content is not
    // looked at.
    const bool credential = req.has_header("Authorization");
    annotate(Endpoint::debitAuthorize, sequence, "opened", paramValue(req, "opened"));
    annotate(Endpoint::debitAuthorize, sequence, "credential", credential);
    auto txn = findTransaction(txnRand);
    if (!txn) {
        bankError(res, 400, "The bank does not know this payment.");
        return;
    }
    // Signing in is optional: without a credential the bank's 401 page lets the payer go on as a guest.
    if (!credential) res.set_header("WWW-Authenticate", "Basic realm=\"Sandbox Bank\", charset=\"UTF-8\"");
    // The counter is set to 0 while the body loads, before onload fires. The handler adds one
    // before showing the number, so a single run shows 1 and a second one 2.
    const std::string body =
        "<script>window.sbxOnloadRuns = 0;</script>"
        "<h1>Sandbox Bank</h1><p id=\"signedIn\">" + std::string(credential ? "Signed in" : "Guest") +
        "</p><p>Onload runs: <span id=\"onloadRuns\">0</span></p>"
        "<form name=\"confirm\" id=\"confirm\" method=\"POST\" action=\"" + std::string(kConfirmPath) + "\">" +
        hidden("txn", txnRand) + "<button id=\"pay\" type=\"submit\">Pay</button></form>";
    const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sandbox Bank</title></head>"
                             "<body onload=\"document.getElementById('onloadRuns').textContent = "
                             "String(++window.sbxOnloadRuns)\">" +
                             body + "</body></html>";
    // The 401 carries the same complete page with its Pay form, which browsers show when the
    // sign-in prompt is cancelled.
    answerPage(res, credential ? 200 : 401, html);
}

void Gateway::debitConfirm(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::debitConfirm, req);
    auto txn = findTransaction(paramValue(req, "txn"));
    std::string number, state;
    if (txn) {
        // Account and state are taken under one lock so that they belong to the same moment.
        std::lock_guard lock(mutex_);
        number = txn->debitAccount;
        state = txn->state;
    }
    const BankAccount* account = findAccount(number);
    annotate(Endpoint::debitConfirm, sequence, "account", number);
    // A confirmation sent again later fails here, since the first has moved the state away from
    // "open".
    if (!txn || !account || state != "open") {
        bankError(res, 400, "The bank does not know this payment.");
        return;
    }
    std::string fields, message;
    if (!*account->stageRespCode) {
        setState(*txn, "approved", "");
        json msg = {{"quarnTxnStatus", "0"},
                    {"quarnTxnRef", txn->quarnTxnRef},
                    {"txnRand", txn->txnRand},
                    {"respCode", "00"},
                    {"respMsg", "Approved (direct debit)"},
                    {"paymentMode", "DD"}};
        // These members are echoed only when the merchant's request had them, so no null appears
        // in the answer.
        if (!txn->merchantTxnRef.is_null()) msg["merchantTxnRef"] = txn->merchantTxnRef;
        if (!txn->amount.is_null()) msg["amount"] = txn->amount;
        // Serialised once, because the HMAC is taken over exactly this text, before the form
        // encoding. A reader must decode txnResp first and compute the HMAC over the result.
        const std::string txnResp = json{{"msg", msg}}.dump();
        fields = hidden("hmac", hmacSha256Hex(txn->merchant.secret, txnResp)) + hidden("txnResp", formEncode(txnResp)) +
                 hidden("KeyId", txn->merchant.keyId);
        message = "The bank approved the debit.";
    } else {
        // A declined debit hands back just the two codes, with no hmac or KeyId beside them.
        setState(*txn, "declined", "");
        fields = hidden("stageRespCode", account->stageRespCode) + hidden("actionCode", account->actionCode);
        message = "The bank declined the debit.";
    }
    // The form has neither action nor button; the outcome is read from its hidden fields.
    answerPage(res, 200,
               htmlPage("Sandbox Gateway", "<p>" + message + "</p><form id=\"quarnResult\" name=\"quarnResult\">" +
                                               fields + "</form>"));
}

}  // namespace sandbox
