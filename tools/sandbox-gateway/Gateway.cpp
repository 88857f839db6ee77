/*
 * Plays a payment gateway: it creates transactions, answers QR, wallet and card requests for them,
 * and keeps the latest request to each recorded endpoint for inspection. serviceList stores a
 * transaction under a random txnRand; later requests find it by that value, the wallet by its QR
 * data. A merchant's scenario can replace or reshape the answer of the endpoint it targets. The
 * server handles requests on several threads, so records, the transaction lists and the changing
 * transaction fields are guarded by mutex_. Helpers such as findTransaction and setState lock it
 * themselves and must be called without it.
 */
#include "Gateway.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <httplib.h>

namespace sandbox {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxTransactions = 1000;
constexpr const char* kJson = "application/json";
constexpr const char* kRedirectedParam = "sandbox-redirected";
// Later pages (the 3-D Secure redirect and the issuer's page, the direct-debit pages) live under these paths.
constexpr const char* kIssuerPagePath = "/sandbox/acs";
constexpr const char* kTermPath = "/GW2/credit/acsTerm";

enum class Outcome { approved, challenge, declined };

// Tells panSubmit how to answer a card. The two codes reach the client only with a declined
// outcome and are empty otherwise.
struct CardRule {
    const char* cardNo;
    Outcome outcome;
    const char* stageRespCode;
    const char* actionCode;
};

constexpr CardRule kCards[] = {
    {"4111111111111111", Outcome::approved, "", ""},
    {"5555555555554444", Outcome::approved, "", ""},
    {"378282246310005", Outcome::approved, "", ""},
    {"4000000000003220", Outcome::challenge, "", ""},
    {"5200000000001096", Outcome::challenge, "", ""},
    {"4000000000000002", Outcome::declined, "SBX-05", "2"},
    {"4000000000009995", Outcome::declined, "SBX-51", "2"},
};
constexpr CardRule kUnknownCard = {"", Outcome::declined, "SBX-14", "1"};
constexpr CardRule kWrongCvv = {"", Outcome::declined, "SBX-N7", "1"};
constexpr CardRule kUnreadable = {"", Outcome::declined, "SBX-ENC", "1"};

// Headers that the server library adds on its own; they were not sent.
bool addedByServer(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string header(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

// dump throws on text that is not UTF-8, so this suits bodies made of parsed or own values;
// inspection, which holds raw request bodies, writes its answer itself.
void answerJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), kJson);
}

// Parses without exceptions: malformed text, arrays and plain values all come back as null, so
// callers have one case to test.
json parseObject(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : json();
}

std::string textMember(const json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "cardNo=…,cvv=…" as the client encrypts it.
std::optional<std::pair<std::string, std::string>> parseCardData(const std::string& text) {
    // In "cardNo=4111111111111111,cvv=123" the mark stands at 7 + 16 = 23, so the number is the 16
    // characters from 7 and the cvv starts at 23 + 5 = 28. The parts are not checked here, and
    // either may be empty.
    static const std::string cardPrefix = "cardNo=", cvvMark = ",cvv=";
    if (text.rfind(cardPrefix, 0) != 0) return std::nullopt;
    auto mark = text.find(cvvMark, cardPrefix.size());
    if (mark == std::string::npos) return std::nullopt;
    return std::make_pair(text.substr(cardPrefix.size(), mark - cardPrefix.size()), text.substr(mark + cvvMark.size()));
}

json serviceItems(const std::vector<ServiceItem>& services) {
    json list = json::array();
    for (const auto& item : services) list.push_back({{"paymtSvcId", item.paymtSvcId}, {"quarnMid", item.quarnMid}});
    return list;
}

// The service-list answer reshaped by a service-list scenario.
void reshapeServiceAnswer(const std::string& scenario, json& answer) {
    json& msg = answer["msg"];
    // Must be tested ahead of the "missing-" prefix, which would look for a member "msg" inside
    // msg and erase nothing.
    if (scenario == "missing-msg") {
        answer = msg;  // the members are there, but not where they belong
    } else if (scenario.rfind("missing-", 0) == 0) {
        // Cuts off the 8 characters of "missing-", so "missing-rsaModulus" erases rsaModulus. A
        // name that is not there changes nothing.
        msg.erase(scenario.substr(8));
    } else if (scenario == "unusable-rsa-key") {
        msg["rsaModulus"] = "not-hexadecimal";
    } else if (scenario == "no-service-list") {
        msg.erase("paymtSvcInfoList");
    } else if (scenario == "empty-service-list") {
        msg["paymtSvcInfoList"] = json::array();
    } else if (scenario == "service-item-not-object") {
        msg["paymtSvcInfoList"].push_back("CC_SGD");
    } else if (scenario == "unsupported-services") {
        msg["paymtSvcInfoList"] = serviceItems({{"APS_SGD_ALIPAY", "SBX-ALI-0001"}, {"XYZ", "SBX-XYZ-0001"}});
    } else if (scenario == "duplicate-services") {
        msg["paymtSvcInfoList"] = serviceItems({{"CC_VISA", "SBX-VISA-0001"},
                                                {"CC_MASTER", "SBX-MASTER-0001"},
                                                {"CC_AMEX", "SBX-AMEX-0001"},
                                                {"DD_X", "SBX-DD-0001"},
                                                {"APS_SGD_ALIPAY", "SBX-ALI-0001"},
                                                {"XYZ", "SBX-XYZ-0001"}});
    }
}

}  // namespace

Gateway::Gateway(std::string selfAddress, unsigned keyBits)
    : selfAddress_(std::move(selfAddress)), keys_(keyBits, 8) {}

// Connects the routes to the handlers. These hold this gateway's address, so it must live as long
// as the server may call them.
void Gateway::install(httplib::Server& server) {
    server.Post("/GW2/TxnReqListener", [this](const httplib::Request& req, httplib::Response& res) { serviceList(req, res); });
    server.Post("/GW2/getApsQrData", [this](const httplib::Request& req, httplib::Response& res) { qrData(req, res); });
    server.Post("/GW2/credit/panSubmit", [this](const httplib::Request& req, httplib::Response& res) { panSubmit(req, res); });
    server.Post("/sandbox/wallet/inquiry", [this](const httplib::Request& req, httplib::Response& res) { walletInquiry(req, res); });
    server.Post("/GW2/pluginpages/acsRedirectForMobile.jsp",
                [this](const httplib::Request& req, httplib::Response& res) { acsRedirect(req, res); });
    server.Get("/GW2/pluginpages/acsRedirectForMobile.jsp", [this](const httplib::Request& req, httplib::Response& res) {
        acsRedirect(req, res);
    });
    server.Post(kIssuerPagePath, [this](const httplib::Request& req, httplib::Response& res) { issuerPage(req, res); });
    server.Post(kTermPath, [this](const httplib::Request& req, httplib::Response& res) { acsTerm(req, res); });
    installDirectDebitPages(server);
    server.Get("/sandbox/last", [this](const httplib::Request&, httplib::Response& res) { inspection(res); });
    server.Post("/sandbox/reset", [this](const httplib::Request&, httplib::Response& res) { reset(res); });
}

void Gateway::shutdown() {
    {
        // The flag changes under the lock; otherwise a pause that had just tested it and was about
        // to wait could miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

// Returns true after the full time and false as soon as shutdown is called, at once if that was
// earlier. The wait releases mutex_, so other requests go on meanwhile.
bool Gateway::pause(int seconds) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopping_; });
}

// Replaces the endpoint's stored request with this one and counts it. The returned sequence number
// lets the handler add its findings later through annotate.
std::uint64_t Gateway::record(Endpoint endpoint, const httplib::Request& req) {
    json names = json::array(), headers = json::object();
    for (const auto& [name, value] : req.headers) {
        if (addedByServer(name)) continue;
        names.push_back(name);
        headers[name] = value;
    }
    json data = {{"method", req.method},
                 {"path", req.path},
                 {"headerNames", names},
                 {"headers", headers},
                 {"bodyLength", req.body.size()},
                 {"body", req.body}};
    std::lock_guard lock(mutex_);
    Record& stored = records_[endpoint];
    stored.sequence = nextSequence_++;
    stored.count += 1;
    stored.data = std::move(data);
    return stored.sequence;
}

void Gateway::annotate(Endpoint endpoint, std::uint64_t sequence, const std::string& key, json value) {
    std::lock_guard lock(mutex_);
    Record& stored = records_[endpoint];
    // Another request may have replaced the record in between: if request 8 arrives before request
    // 7 has noted its values, those of 7 are dropped instead of being mixed into 8.
    if (stored.sequence == sequence) stored.data[key] = std::move(value);
}

void Gateway::inspection(httplib::Response& res) {
    json answer = json::object();
    {
        std::lock_guard lock(mutex_);
        for (Endpoint endpoint : kAllEndpoints) {
            auto it = records_.find(endpoint);
            // An entry with count 0 arises when annotate runs after a reset and creates an empty
            // record; it shows as null, like an endpoint without a request.
            if (it == records_.end() || it->second.count == 0) {
                answer[endpointName(endpoint)] = nullptr;
                continue;
            }
            json entry = it->second.data;
            entry["count"] = it->second.count;
            answer[endpointName(endpoint)] = std::move(entry);
        }
    }
    res.status = 200;
    // Received bodies need not be UTF-8; replace what is not.
    res.set_content(answer.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

// Forgets the recorded requests only. Transactions stay usable, and the sequence runs on, so a
// request from before the reset cannot annotate the record of a later one.
void Gateway::reset(httplib::Response& res) {
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }
    answerJson(res, 200, {{"reset", true}});
}

// The shared pointer keeps the transaction alive for its handler even when serviceList drops it
// from the map meanwhile.
std::shared_ptr<Transaction> Gateway::findTransaction(const std::string& txnRand) {
    std::lock_guard lock(mutex_);
    auto it = transactions_.find(txnRand);
    return it == transactions_.end() ? nullptr : it->second;
}

// A null result means that the 400 or 404 answer is already written and the caller just returns. A
// missing or non-text txnRand is looked up as empty text and counts as unknown.
std::shared_ptr<Transaction> Gateway::transactionNamedIn(const json& holder, httplib::Response& res) {
    if (!holder.is_object()) {
        answerJson(res, 400, {{"error", "the request does not hold the transaction's object"}});
        return nullptr;
    }
    auto txn = findTransaction(textMember(holder, "txnRand"));
    if (!txn) answerJson(res, 404, {{"error", "unknown transaction"}});
    return txn;
}

// Changes both fields under one lock, so a reader holding it does not meet a new state with an old
// pareq. An empty pareq clears the former one.
void Gateway::setState(Transaction& txn, const std::string& state, const std::string& pareq) {
    std::lock_guard lock(mutex_);
    txn.state = state;
    txn.pareq = pareq;
}

std::string Gateway::absoluteAddress(const httplib::Request& req, const std::string& path) const {
    // The client's own Host keeps localhost and 127.0.0.1 apart; anything odd falls back to the listen address.
    std::string host = header(req, "Host");
    // At most 255 letters, digits and the listed signs pass, so "localhost:8443" and a bracketed
    // IPv6 host are kept, while an empty Host or one with a slash is replaced.
    bool plain = !host.empty() && host.size() < 256;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' || c == '[' || c == ']'))
            plain = false;
    return "https://" + (plain ? host : selfAddress_) + path;
}

// Returns true when the response is complete and the caller must return without touching it. False
// means that the normal answer is due, possibly after a delay or with changes that the handler
// makes itself.
bool Gateway::applyCommonScenario(const Scenario& scenario, const httplib::Request& req, httplib::Response& res) {
    const std::string& name = scenario.name;
    if (name.rfind("status-", 0) == 0) {
        // The number follows the 7 characters of "status-": "status-503" gives 503. stoi throws
        // when none is there, so the name must end in one.
        res.status = std::stoi(name.substr(7));
        if (res.status != 204) res.set_content(json{{"error", "sandbox scenario " + name}}.dump(), kJson);
        return true;
    }
    if (name == "empty-body") {
        res.status = 200;
        res.set_content("", kJson);
        return true;
    }
    if (name == "malformed-json") {
        res.status = 200;
        res.set_content("{\"msg\": {\"txnRand\": ", kJson);
        return true;
    }
    if (name == "close-mid-body") {
        // Announces the whole answer, sends half of it and closes the connection.
        static const std::string body =
            R"({"msg": {"txnRand": "T", "quarnTxnRef": "R", "rsaModulus": "00", "rsaExponent": "03"}})";
        res.status = 200;
        // The server runs this after the method has returned; body is static and therefore still
        // there without being captured.
        res.set_content_provider(body.size(), kJson, [](std::size_t, std::size_t, httplib::DataSink& sink) {
            sink.write(body.data(), body.size() / 2);
            return false;
        });
        return true;
    }
    if (auto total = paddedAnswerBytes(name)) {
        // A well-formed answer padded to the size, made as it is sent.
        static const std::string head = R"({"msg": {"pad": ")", tail = R"("}})";
        res.status = 200;
        // Called again with a growing offset until total bytes are out, after this method has
        // returned, so it holds its own copy of the size.
        res.set_content_provider(*total, kJson, [total = *total](std::size_t offset, std::size_t length,
                                                                 httplib::DataSink& sink) {
            std::string chunk(std::min<std::size_t>(length, 64 * 1024), 'a');
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                // Each byte is chosen by its place in the whole answer, so head and tail may fall
                // across chunks. They are 17 and 3 bytes long: with a total of 1000, bytes 0 to 16
                // are head, 997 to 999 are tail, and the 980 between them are "a".
                const std::size_t at = offset + i;
                if (at < head.size()) chunk[i] = head[at];
                else if (at >= total - tail.size()) chunk[i] = tail[at - (total - tail.size())];
            }
            return sink.write(chunk.data(), chunk.size());
        });
        return true;
    }
    if (name == "invalid-utf8") {
        res.status = 200;
        // Written as ready text because dump would throw on bytes that are not UTF-8.
        res.set_content("{\"msg\": {\"txnRand\": \"\xff\xfe\", \"quarnTxnRef\": \"\xc3(\", \"qrData\": \"\xed\xa0\x80\"}}",
                        kJson);
        return true;
    }
    if (name == "deep-json") {
        constexpr std::size_t levels = 100000;
        res.status = 200;
        res.set_content("{\"msg\": " + std::string(levels, '[') + std::string(levels, ']') + "}", kJson);
        return true;
    }
    // The redirected request carries kRedirectedParam, passes this test by and goes on to the
    // normal answer; without the marker the client would be sent round in circles.
    if (name.rfind("redirect-", 0) == 0 && !req.has_param(kRedirectedParam)) {
        res.status = std::stoi(name.substr(9));
        res.set_header("Location", absoluteAddress(req, req.path + "?" + kRedirectedParam + "=1"));
        return true;
    }
    if (scenario.delaySeconds > 0 && !pause(scenario.delaySeconds)) {
        res.status = 503;
        return true;
    }
    return false;
}

// Creates a transaction for a signed request. The signature is checked over the raw body before
// anything is parsed, and scenarios apply only afterwards, so a wrongly signed request gets 403
// whatever scenario the merchant has.
void Gateway::serviceList(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::serviceList, req);
    auto merchant = findMerchant(header(req, "KeyId"));
    const bool signatureMatched =
        merchant && constantTimeEquals(header(req, "hmac"), hmacSha256Hex(merchant->secret, req.body));
    annotate(Endpoint::serviceList, sequence, "signatureMatched", signatureMatched);
    if (!signatureMatched) {
        answerJson(res, 403, {{"error", "unknown merchant or wrong signature"}});
        return;
    }
    const bool scenarioHere = merchant->scenario && merchant->scenario->target == Endpoint::serviceList;
    if (scenarioHere && applyCommonScenario(*merchant->scenario, req, res)) return;

    const json request = parseObject(req.body);
    if (request.is_null()) {
        answerJson(res, 400, {{"error", "the transaction request is not a JSON object"}});
        return;
    }
    // value() below throws on anything but an object, so a missing or odd msg becomes an empty
    // one; the merchant's reference and the amount are then null.
    const json msg = request.contains("msg") && request["msg"].is_object() ? request["msg"] : json::object();

    auto txn = std::make_shared<Transaction>();
    txn->txnRand = randomHex(16);
    txn->merchant = *merchant;
    txn->merchantTxnRef = msg.value("merchantTxnRef", json());
    txn->amount = msg.value("amount", json());
    // The transaction keeps its own private key; panSubmit uses it to decrypt what the client
    // encrypted under the modulus and exponent sent below.
    txn->key = keys_.take();
    const RsaPublicHex publicKey = rsaPublicHex(txn->key.get());
    {
        std::lock_guard lock(mutex_);
        char reference[32];
        // Reference 7 becomes "SBX000000000007". Even 20 digits, the most a 64-bit number has,
        // need only 24 of the 32 characters with prefix and end mark.
        std::snprintf(reference, sizeof reference, "SBX%012llu", static_cast<unsigned long long>(nextReference_++));
        txn->quarnTxnRef = reference;
        txn->qrData = "sandbox-qr:" + txn->quarnTxnRef;
        // Map and order list change together under the lock. The list runs from oldest to newest,
        // which the dropping below and the search in walletInquiry rely on.
        transactions_[txn->txnRand] = txn;
        transactionOrder_.push_back(txn->txnRand);
        while (transactionOrder_.size() > kMaxTransactions) {
            transactions_.erase(transactionOrder_.front());
            transactionOrder_.pop_front();
        }
    }
    json answer = {{"msg",
                    {{"txnRand", txn->txnRand},
                     {"quarnTxnRef", txn->quarnTxnRef},
                     {"rsaModulus", publicKey.modulus},
                     {"rsaExponent", publicKey.exponent},
                     {"paymtSvcInfoList", serviceItems(merchant->services)}}}};
    if (scenarioHere) {
        if (merchant->scenario->name == "top-level-array") answer = json::array({answer});
        else reshapeServiceAnswer(merchant->scenario->name, answer);
    }
    answerJson(res, 200, answer);
}

void Gateway::qrData(const httplib::Request& req, httplib::Response& res) {
    record(Endpoint::qrData, req);
    const json request = parseObject(req.body);
    // A missing or odd msg becomes null, which transactionNamedIn answers with 400.
    const json msg = !request.is_null() && request.contains("msg") && request["msg"].is_object() ? request["msg"] : json();
    auto txn = transactionNamedIn(msg, res);
    if (!txn) return;
    const auto& scenario = txn->merchant.scenario;
    const bool scenarioHere = scenario && scenario->target == Endpoint::qrData;
    if (scenarioHere && applyCommonScenario(*scenario, req, res)) return;

    std::string qrData;
    {
        std::lock_guard lock(mutex_);
        // The wallet later names the transaction by the QR data it was handed.
        if (scenarioHere && scenario->name == "special-qr-data") txn->qrData = "a&b+c d=e?f/g~h%i";
        qrData = txn->qrData;
    }
    json answer = {{"msg", {{"qrData", qrData}, {"quarnTxnRef", txn->quarnTxnRef}}}};
    if (scenarioHere) {
        const std::string& name = scenario->name;
        if (name == "top-level-array") answer = json::array({answer});
        else if (name == "missing-msg") answer = answer["msg"];
        else if (name == "missing-qrData") answer["msg"].erase("qrData");
    }
    answerJson(res, 200, answer);
}

void Gateway::walletInquiry(const httplib::Request& req, httplib::Response& res) {
    const json request = parseObject(req.body);
    if (request.is_null() || !request.contains("qrData") || !request["qrData"].is_string()) {
        answerJson(res, 400, {{"error", "the inquiry names no QR data"}});
        return;
    }
    const std::string qrData = request["qrData"].get<std::string>();
    std::shared_ptr<Transaction> txn;
    std::string state;
    {
        // Several transactions can hold the same text under "special-qr-data", so the search
        // starts at the newest and stops at the first hit. The state is read under the same lock.
        std::lock_guard lock(mutex_);
        // The newest transaction with that QR data.
        for (auto it = transactionOrder_.rbegin(); it != transactionOrder_.rend() && !txn; ++it) {
            auto found = transactions_.find(*it);
            if (found != transactions_.end() && found->second->qrData == qrData) txn = found->second;
        }
        if (txn) state = txn->state;
    }
    if (!txn) {
        // Unknown QR data is an ordinary answer with status 200, not an HTTP error.
        answerJson(res, 200, {{"known", false}, {"payable", false}, {"retCode", "1002"}});
        return;
    }
    const auto& scenario = txn->merchant.scenario;
    const auto chosen = scenario && scenario->target == Endpoint::qrData ? walletReturnCode(scenario->name) : std::nullopt;
    // A return code chosen by the scenario makes the transaction unpayable and is sent as it is.
    // Otherwise an open transaction gives "1004" and any other state "1003".
    const bool payable = state == "open" && !chosen;
    answerJson(res, 200,
               {{"known", true},
                {"quarnTxnRef", txn->quarnTxnRef},
                {"state", state},
                {"payable", payable},
                {"retCode", chosen ? *chosen : payable ? "1004" : "1003"}});
}

// Works in a fixed order: read the card, let a common scenario answer, pick the rule, build the
// answer. Unlike in qrData, txnRand stands at the top level of the request.
void Gateway::panSubmit(const httplib::Request& req, httplib::Response& res) {
    const auto sequence = record(Endpoint::panSubmit, req);
    const json request = parseObject(req.body);
    auto txn = transactionNamedIn(request, res);
    if (!txn) return;

    // "RSA" + hexadecimal of one PKCS #1 v1.5 block under the transaction's key.
    std::optional<std::pair<std::string, std::string>> card;
    const std::string enc = textMember(request, "enc");
    // Each step can fail and leaves card empty: no "RSA" prefix, bad hexadecimal, a block that
    // cannot be decrypted, or text of another shape. All end in kUnreadable unless a scenario
    // forces another rule.
    if (enc.rfind("RSA", 0) == 0)
        if (auto cipher = fromHex(enc.substr(3)))
            if (auto plain = rsaDecryptPkcs1(txn->key.get(), *cipher)) card = parseCardData(*plain);
    // Noted before a scenario may answer, so the record shows the result even when the answer is
    // only an error status.
    annotate(Endpoint::panSubmit, sequence, "decrypted", card.has_value());
    if (card) {
        annotate(Endpoint::panSubmit, sequence, "cardNo", card->first);
        annotate(Endpoint::panSubmit, sequence, "cvv", card->second);
    }

    const auto& scenario = txn->merchant.scenario;
    const std::string scenarioName = scenario && scenario->target == Endpoint::panSubmit ? scenario->name : "";
    if (!scenarioName.empty() && applyCommonScenario(*scenario, req, res)) return;

    // Later assignments override earlier ones: unreadable, unknown card, table entry, then cvv
    // "000". So 4111111111111111 with cvv 000 is declined with "SBX-N7" although the table
    // approves the card.
    CardRule rule = kUnreadable;
    if (card) {
        rule = kUnknownCard;
        for (const auto& known : kCards)
            if (card->first == known.cardNo) rule = known;
        if (card->second == "000") rule = kWrongCvv;
    }
    // Scenarios that shape one kind of answer force that kind, whatever the card.
    if (scenarioName == "missing-pareq" || scenarioName == "missing-termUrl" || scenarioName == "missing-md" ||
        scenarioName == "acs-url-in-msg")
        rule = {"", Outcome::challenge, "", ""};
    else if (scenarioName == "missing-stageRespCode" || scenarioName == "missing-actionCode")
        rule = {"", Outcome::declined, "SBX-05", "2"};
    else if (!scenarioName.empty() && scenarioName != "top-level-array")
        rule = {"", Outcome::approved, "", ""};

    json answer;
    bool signedAnswer = false;
    switch (rule.outcome) {
        case Outcome::approved: {
            setState(*txn, "approved", "");
            json msg = {{"quarnTxnStatus", scenarioName == "numeric-status" ? json(0) : json("0")},
                        {"quarnTxnRef", txn->quarnTxnRef},
                        {"txnRand", txn->txnRand},
                        {"respCode", "00"},
                        {"respMsg", "Approved"}};
            if (!txn->merchantTxnRef.is_null()) msg["merchantTxnRef"] = txn->merchantTxnRef;
            if (!txn->amount.is_null()) msg["amount"] = txn->amount;
            // The "missing-msg" answer is an empty object that is still signed, so its signature
            // matches what is sent.
            answer = scenarioName == "missing-msg" ? json::object() : json{{"msg", msg}};
            signedAnswer = scenarioName != "no-signature-headers";
            break;
        }
        case Outcome::challenge: {
            const std::string pareq = "SBXPAREQ-" + randomHex(12);
            setState(*txn, "authentication-pending", pareq);
            json acs = {{"acsUrl", absoluteAddress(req, kIssuerPagePath)},
                        {"pareq", pareq},
                        {"termUrl", absoluteAddress(req, kTermPath)},
                        {"md", txn->txnRand}};
            if (scenarioName.rfind("missing-", 0) == 0) acs.erase(scenarioName.substr(8));
            // The members normally stand at the top level, without the msg object that the other
            // outcomes put around theirs.
            answer = scenarioName == "acs-url-in-msg" ? json{{"msg", acs}} : acs;
            break;
        }
        case Outcome::declined: {
            setState(*txn, "declined", "");
            json msg = {{"quarnTxnStatus", "1"},
                        {"quarnTxnRef", txn->quarnTxnRef},
                        {"stageRespCode", rule.stageRespCode},
                        {"actionCode", rule.actionCode}};
            if (scenarioName.rfind("missing-", 0) == 0) msg.erase(scenarioName.substr(8));
            answer = {{"msg", msg}};
            break;
        }
    }
    if (scenarioName == "top-level-array") answer = json::array({answer});

    // Serialised once, after any wrapping, so that the HMAC covers exactly the bytes sent.
    const std::string body = answer.dump();
    if (signedAnswer) {
        const bool oddCase = scenarioName == "header-case";
        res.set_header(oddCase ? "HMAC" : "hmac", hmacSha256Hex(txn->merchant.secret, body));
        res.set_header(oddCase ? "keyid" : "KeyId", txn->merchant.keyId);
    }
    res.status = 200;
    res.set_content(body, kJson);
}

}  // namespace sandbox
