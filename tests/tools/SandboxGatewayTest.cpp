/*
 * Checks the sandbox gateway from the client's side: TLS trust, signed requests, card and QR
 * answers, the 3-D Secure pages, the fault scenarios, a burst of connections and a failed start.
 * The helpers act as the client: openTransaction signs a request and returns the answer's "msg",
 * whose txnRand and RSA key submitCard and requestQrData then use. What the client sees is
 * compared with lastReceived, the gateway's own record of the request. Tests start their own
 * gateway, apart from the last, which runs the program itself. A transaction's outcome is given
 * once, so loops open a new one for each row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "support/SandboxGateway.h"

namespace obrix::test {
namespace {

using Reply = SandboxGateway::Reply;
using nlohmann::json;

// The signature covers these exact bytes, so the same string has to be both signed and sent; one
// added blank changes the hmac.
const std::string kTxnReq = R"({"msg":{"merchantTxnRef":"ORDER-1","amount":"12.50","currency":"SGD"}})";

// "RSA" + lowercase hexadecimal of one PKCS #1 v1.5 block, as a client encrypts the card data.
std::string encryptCard(const std::string& plain, const std::string& modulusHex, const std::string& exponentHex) {
    // BN_hex2bn allocates the number when the pointer it is given is null, so both start as null
    // and are freed at the end. The builder refers to them until OSSL_PARAM_BLD_to_param has run,
    // so they must live at least that long.
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    BN_hex2bn(&n, modulusHex.c_str());
    BN_hex2bn(&e, exponentHex.c_str());
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(fromData);
    EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params);

    std::string out;
    // A key that could not be built gives a null context, which skips the encryption and falls
    // through to the frees, all of which accept null. The caller then gets an empty string.
    EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    // The call with no output buffer asks for the size of the block; the second call encrypts and
    // sets the length really written.
    if (ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_encrypt(ctx, nullptr, &length, in, plain.size()) == 1) {
        std::string cipher(length, '\0');
        if (EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length, in, plain.size()) == 1) {
            static const char hex[] = "0123456789abcdef";
            out = "RSA";
            for (std::size_t i = 0; i < length; ++i) {
                // The cast to unsigned matters: where char is signed, a byte such as 0xAF would be
                // negative and index outside the table. As unsigned it gives 'a' from the high
                // half and 'f' from the low half.
                out.push_back(hex[static_cast<unsigned char>(cipher[i]) >> 4]);
                out.push_back(hex[static_cast<unsigned char>(cipher[i]) & 0x0f]);
            }
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(fromData);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return out;
}

// Opens a transaction for the merchant and returns its "msg".
json openTransaction(const SandboxGateway& gateway, const SandboxGateway::Merchant& merchant) {
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // scenario that spoils the service list itself must not come through here, as the status has
    // to be 200; an answer without "msg" gives a null json.
    const Reply reply = gateway.requestServiceList(merchant, kTxnReq);
    EXPECT_EQ(reply.curlCode, CURLE_OK) << reply.curlError;
    EXPECT_EQ(reply.status, 200) << merchant.keyId;
    const json answer = reply.json();
    return answer.is_object() && answer.contains("msg") ? answer["msg"] : json();
}

// Builds the body of a card submission. Only txnRand and enc vary; a transaction without txnRand
// sends an empty one instead of throwing.
json cardSubmission(const json& txn, const std::string& enc) {
    return {{"txnRand", txn.value("txnRand", "")}, {"name", ""}, {"expiryMonth", "12"}, {"expiryYear", "2031"},
            {"consumerEmail", ""}, {"enc", enc}, {"merchantTxnRef", "ORDER-1"}, {"quarnMid", "SBX-CC-0001"},
            {"paymentMode", "CC"}, {"clientInfo", "test"}};
}

// Encrypts the card under the key that came with the transaction and submits it. The key and the
// txnRand are both read from txn, so a test can pair one transaction's key with another's txnRand
// by changing that json.
Reply submitCard(const SandboxGateway& gateway, const json& txn, const std::string& cardNo, const std::string& cvv,
                 const SandboxGateway::RequestOptions& options = {}) {
    const std::string enc = encryptCard("cardNo=" + cardNo + ",cvv=" + cvv, txn.value("rsaModulus", ""),
                                        txn.value("rsaExponent", ""));
    // The length is 3 for "RSA" plus two digits for each byte of the block: 3 + 2 * 256 = 515,
    // which means a 2048-bit modulus. An encryption that failed returns an empty string and is
    // caught here.
    EXPECT_EQ(enc.size(), 515u);
    return gateway.post("/GW2/credit/panSubmit", cardSubmission(txn, enc).dump(2), options);
}

// Asks for the QR data of an open transaction, named by both its txnRand and its quarnTxnRef. The
// other members are fixed, whichever merchant opened it.
Reply requestQrData(const SandboxGateway& gateway, const json& txn, const SandboxGateway::RequestOptions& options = {}) {
    const json request = {{"ss", "1"},
                          {"msg",
                           {{"txnRand", txn.value("txnRand", "")}, {"quarnTxnRef", txn.value("quarnTxnRef", "")},
                            {"quarnMid", "SBX-QR-0001"}, {"quarnMidIndicator", "I"}, {"paymentMode", "QR"}}},
                          {"clientInfo", "test"}};
    return gateway.post("/GW2/getApsQrData", request.dump(2), options);
}

// A file that cannot be opened reads as an empty string, so a caller comparing two files must also
// check that the text is not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For both host names the first request succeeds with the gateway's own authority. The second
// differs only in the authority file, so its failure comes from the missing trust and not from the
// name or the connection.
TEST(SandboxGatewayTest, ServerIsVerifiedThroughItsAuthorityUnderBothLoopbackNames) {
    SandboxGateway gateway;
    for (const std::string& host : {gateway.host(), gateway.localhostHost()}) {
        SandboxGateway::RequestOptions options;
        options.host = host;
        const Reply trusted = gateway.get("/sandbox/last", options);
        EXPECT_EQ(trusted.curlCode, CURLE_OK) << host << ": " << trusted.curlError;
        EXPECT_EQ(trusted.status, 200) << host;

        options.caFile = "";  // the system store alone does not know the test authority
        EXPECT_EQ(gateway.get("/sandbox/last", options).curlCode, CURLE_PEER_FAILED_VERIFICATION) << host;
    }
}

TEST(SandboxGatewayTest, AuthorityInTheStateFolderIsReused) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string dir = std::filesystem::temp_directory_path() / ("obrix-sandbox-reuse-" + std::to_string(getpid()));
    std::string firstCa;
    {
        // The inner block ends the first gateway before the second one opens the same folder. The
        // certificate is read while the first still runs.
        SandboxGateway first({}, dir);
        firstCa = readFile(first.caFile());
    }
    SandboxGateway second({}, dir);
    // Two unreadable files would both give "" and compare equal, so the first text must hold
    // something for the next check to mean anything.
    EXPECT_FALSE(firstCa.empty());
    EXPECT_EQ(readFile(second.caFile()), firstCa);
    EXPECT_EQ(second.requestServiceList(SandboxGateway::merchant(), kTxnReq).status, 200);
    std::filesystem::remove_all(dir);
}

TEST(SandboxGatewayTest, FaultyServerCertificatesFailVerification) {
    for (const char* fault : {"self-signed", "expired", "wrong-host"}) {
        // Each fault needs its own gateway, since the certificate is chosen by the start
        // arguments. The request is correctly signed, so the certificate is what stops it, and the
        // listener must have recorded nothing.
        SandboxGateway gateway({"--cert-fault", fault});
        const Reply reply = gateway.requestServiceList(SandboxGateway::merchant(), kTxnReq);
        EXPECT_EQ(reply.curlCode, CURLE_PEER_FAILED_VERIFICATION) << fault << ": " << reply.curlError;
        EXPECT_TRUE(gateway.lastReceived("TxnReqListener").is_null()) << fault << ": no request got through";
    }
}

TEST(SandboxGatewayTest, ServiceListNeedsAKnownMerchantAndTheBodysHmac) {
    SandboxGateway gateway;
    const auto merchant = SandboxGateway::merchant();
    // The hmac is lower-case hexadecimal, and the upper-case copy made below must be refused: the
    // gateway compares the text, not the bytes it stands for.
    const std::string good = SandboxGateway::hmacFor(kTxnReq, merchant.secret);
    std::string upper = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Row {
        const char* name;
        std::map<std::string, std::string> headers;
        long status;
    };
    // The unknown scenario is signed with the secret that scenario merchants use, so it is refused
    // for its name and not for its signature. Likewise the unknown merchant and the missing KeyId
    // come with an hmac that is right for the known merchant.
    const Row rows[] = {
        {"signed by a known merchant", {{"KeyId", merchant.keyId}, {"hmac", good}}, 200},
        {"another merchant's secret",
         {{"KeyId", merchant.keyId}, {"hmac", SandboxGateway::hmacFor(kTxnReq, "sandbox-card-merchant-secret")}}, 403},
        {"hmac of other bytes", {{"KeyId", merchant.keyId}, {"hmac", SandboxGateway::hmacFor(kTxnReq + " ", merchant.secret)}}, 403},
        {"upper-case hexadecimal", {{"KeyId", merchant.keyId}, {"hmac", upper}}, 403},
        {"no hmac", {{"KeyId", merchant.keyId}}, 403},
        {"unknown merchant", {{"KeyId", "nobody"}, {"hmac", good}}, 403},
        {"no KeyId", {{"hmac", good}}, 403},
        {"unknown scenario", {{"KeyId", "sandbox-scenario:nothing"}, {"hmac", SandboxGateway::hmacFor(kTxnReq, "sandbox-scenario-secret")}}, 403},
    };
    for (const auto& row : rows) {
        SandboxGateway::RequestOptions options;
        options.headers = row.headers;
        const Reply reply = gateway.post("/GW2/TxnReqListener", kTxnReq, options);
        EXPECT_EQ(reply.status, row.status) << row.name;

        // A refused request is recorded too: its body is there in full, and signatureMatched tells
        // it apart from an accepted one.
        const json seen = gateway.lastReceived("TxnReqListener");
        EXPECT_EQ(seen.value("signatureMatched", false), row.status == 200) << row.name;
        EXPECT_EQ(seen.value("body", ""), kTxnReq) << row.name;
        const auto names = seen.value("headerNames", json::array());
        // The search is for the exact spelling "KeyId", so it also shows that the record keeps
        // header names as the client wrote them.
        const bool keyIdSent = std::find(names.begin(), names.end(), "KeyId") != names.end();
        EXPECT_EQ(keyIdSent, row.headers.count("KeyId") == 1) << row.name;
    }
}

TEST(SandboxGatewayTest, CardSubmissionIsDecidedByTheDecryptedTestCard) {
    SandboxGateway gateway;
    using Check = std::function<void(const Reply&, const json&)>;
    const auto merchant = SandboxGateway::merchant();
    // An approval is signed: its hmac covers the reply body exactly as received, so it is computed
    // from reply.body and not from json that was parsed and written again.
    const Check approved = [&](const Reply& reply, const json& txn) {
        EXPECT_EQ(reply.json()["msg"]["quarnTxnStatus"], "0");
        EXPECT_EQ(reply.json()["msg"]["quarnTxnRef"], txn["quarnTxnRef"]);
        EXPECT_EQ(reply.header("hmac"), SandboxGateway::hmacFor(reply.body, merchant.secret));
        EXPECT_EQ(reply.header("keyid"), merchant.keyId);
    };
    // A challenge is not an outcome yet. It sits at the top level instead of under "msg", carries
    // no hmac, and its md is the txnRand by which the later pages find the transaction again.
    const Check challenge = [&](const Reply& reply, const json& txn) {
        const json answer = reply.json();
        EXPECT_EQ(answer.value("acsUrl", ""), gateway.url("/sandbox/acs"));
        EXPECT_EQ(answer.value("termUrl", ""), gateway.url("/GW2/credit/acsTerm"));
        EXPECT_FALSE(answer.value("pareq", "").empty());
        EXPECT_EQ(answer["md"], txn["txnRand"]);
        EXPECT_FALSE(reply.header("hmac"));
    };
    // Builds a check for one pair of codes. The inner lambda copies the two pointers, since it
    // runs after this call has returned; they point at string literals, which outlive it.
    const auto declined = [](const char* stage, const char* action) -> Check {
        return [=](const Reply& reply, const json&) {
            const json msg = reply.json()["msg"];
            EXPECT_EQ(msg["quarnTxnStatus"], "1");
            EXPECT_EQ(msg["stageRespCode"], stage);
            EXPECT_EQ(msg["actionCode"], action);
            EXPECT_FALSE(reply.header("hmac"));
        };
    };
    struct Row {
        const char* name;
        std::string cardNo;
        std::string cvv;
        Check check;
    };
    // The wrong security code is sent with the card number that is otherwise approved, so that row
    // shows the code alone turning the answer into a decline.
    const Row rows[] = {
        {"approved Visa", SandboxGateway::Cards::approved, "123", approved},
        {"approved Amex", SandboxGateway::Cards::approvedAmex, "1234", approved},
        {"3-D Secure", SandboxGateway::Cards::threeDSecure, "123", challenge},
        {"do not honour", SandboxGateway::Cards::declined, "123", declined("SBX-05", "2")},
        {"insufficient funds", SandboxGateway::Cards::insufficientFunds, "123", declined("SBX-51", "2")},
        {"wrong security code", SandboxGateway::Cards::approved, SandboxGateway::Cards::wrongCvv, declined("SBX-N7", "1")},
        {"unknown card", "4000111122223333", "123", declined("SBX-14", "1")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const json txn = openTransaction(gateway, merchant);
        const Reply reply = submitCard(gateway, txn, row.cardNo, row.cvv);
        ASSERT_EQ(reply.status, 200) << reply.curlError;
        row.check(reply, txn);
        // The card number and code left the client encrypted, so finding them in the record shows
        // that the gateway decrypted the block with the key of this transaction.
        const json seen = gateway.lastReceived("panSubmit");
        EXPECT_EQ(seen.value("cardNo", ""), row.cardNo);
        EXPECT_EQ(seen.value("cvv", ""), row.cvv);
    }
}

TEST(SandboxGatewayTest, CardDataUnderAnotherKeyIsNotReadable) {
    SandboxGateway gateway;
    const json first = openTransaction(gateway, SandboxGateway::cardMerchant());
    json second = openTransaction(gateway, SandboxGateway::cardMerchant());
    second["txnRand"] = first["txnRand"];  // encrypted for the second transaction, submitted for the first
    const Reply reply = submitCard(gateway, second, SandboxGateway::Cards::approved, "123");
    EXPECT_EQ(reply.json()["msg"]["stageRespCode"], "SBX-ENC");
    // The default is true, so a record that lacks the member fails the check as well.
    EXPECT_FALSE(gateway.lastReceived("panSubmit").value("decrypted", true));

    EXPECT_EQ(gateway.post("/GW2/credit/panSubmit", cardSubmission({{"txnRand", "unknown"}}, "RSA00").dump()).status, 404);
}

TEST(SandboxGatewayTest, QrRequestGetsTheTransactionsQrData) {
    SandboxGateway gateway;
    const json txn = openTransaction(gateway, SandboxGateway::qrMerchant());
    // The whole list is compared, so a service added to this merchant or a changed quarnMid fails
    // here.
    EXPECT_EQ(txn["paymtSvcInfoList"], json::parse(R"([{"paymtSvcId":"APS_SGD_QUARNPAY","quarnMid":"SBX-QR-0003"}])"));
    const Reply reply = requestQrData(gateway, txn);
    ASSERT_EQ(reply.status, 200);
    // The plain form of the QR data is a prefix and the transaction's reference; the wallet
    // inquiry takes it back to find the transaction.
    EXPECT_EQ(reply.json()["msg"]["qrData"], "sandbox-qr:" + txn["quarnTxnRef"].get<std::string>());
}

TEST(SandboxGatewayTest, WalletInquiryTellsWhetherTheTransactionOfTheQrDataMayBePaid) {
    SandboxGateway gateway;
    struct Row {
        const char* name;
        SandboxGateway::Merchant merchant;
        bool payable;
        std::string retCode;
    };
    // The special QR data does not contain the transaction's reference, so the gateway has to
    // remember which transaction it gave it to. The code 1009 is passed through as the scenario
    // names it.
    const std::vector<Row> rows = {
        {"an open transaction", SandboxGateway::qrMerchant(), true, "1004"},
        {"the merchant chooses the code", SandboxGateway::scenario("wallet-1007", "qr"), false, "1007"},
        {"a code outside the table", SandboxGateway::scenario("wallet-1009", "qr"), false, "1009"},
        {"the special QR data names its transaction", SandboxGateway::scenario("special-qr-data", "qr"), true, "1004"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const json txn = openTransaction(gateway, row.merchant);
        const Reply qr = requestQrData(gateway, txn);
        ASSERT_EQ(qr.status, 200);
        // The QR data goes back exactly as it was received, with dump() doing the JSON escaping.
        const Reply reply = gateway.post("/sandbox/wallet/inquiry", json{{"qrData", qr.json()["msg"]["qrData"]}}.dump());
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json()["known"], true);
        EXPECT_EQ(reply.json()["quarnTxnRef"], txn["quarnTxnRef"]);
        EXPECT_EQ(reply.json()["payable"], row.payable);
        EXPECT_EQ(reply.json()["retCode"], row.retCode);
    }
    // Well-formed QR data that matches no transaction is a normal answer with its own code. Status
    // 400 is kept for a body that is not JSON or has no qrData.
    const Reply unknown = gateway.post("/sandbox/wallet/inquiry", R"({"qrData":"sandbox-qr:nothing"})");
    ASSERT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.json()["known"], false);
    EXPECT_EQ(unknown.json()["retCode"], "1002");
    EXPECT_EQ(gateway.post("/sandbox/wallet/inquiry", R"({"qr":"x"})").status, 400);
    EXPECT_EQ(gateway.post("/sandbox/wallet/inquiry", "not json").status, 400);
}

TEST(SandboxGatewayTest, ScenariosGiveEveryAnswerAClientMustHandle) {
    SandboxGateway gateway;
    using Check = std::function<void(const Reply&)>;
    // Builds a check that a member is missing below a path: lacks({"msg"}, "txnRand") steps into
    // "msg" and looks there, while an empty path looks at the top level.
    const auto lacks = [](std::vector<std::string> path, std::string member) -> Check {
        return [=](const Reply& reply) {
            json at = reply.json();
            for (const auto& step : path) at = at.is_object() && at.contains(step) ? at[step] : json();
            // A missing step leaves a null, and a null contains no member. Without this check an
            // answer that lost all of "msg" would pass as lacking just one of its members.
            ASSERT_TRUE(at.is_object());
            EXPECT_FALSE(at.contains(member)) << member;
        };
    };
    // json() gives null for text it cannot parse, but also for an empty body, so the body must not
    // be empty to count as malformed.
    const Check notJson = [](const Reply& reply) { EXPECT_TRUE(!reply.body.empty() && reply.json().is_null()); };
    const Check emptyBody = [](const Reply& reply) { EXPECT_TRUE(reply.body.empty()); };
    const Check arrayAnswer = [](const Reply& reply) { EXPECT_TRUE(reply.json().is_array()); };
    const Check anything = [](const Reply&) {};
    // Compares the offered services in order and with repeats. An item that is not an object is
    // kept as it is, so it shows up in the comparison instead of throwing.
    const auto services = [](std::vector<std::string> ids) -> Check {
        return [=](const Reply& reply) {
            std::vector<json> got;
            const json answer = reply.json();
            for (const auto& item : answer["msg"]["paymtSvcInfoList"])
                got.push_back(item.is_object() ? item["paymtSvcId"] : item);
            EXPECT_EQ(json(got), json(ids));
        };
    };
    struct Row {
        const char* name;
        const char* target;  // "", "qr" or "pan"
        long status;
        Check check;
        // True lets the client follow the redirect, so the status and check then apply to the
        // final answer and not to the 307 or 308.
        bool follow = false;
    };
    // The target names the answer that is spoiled, so the same scenario name can stand in several
    // rows: "missing-msg" is tried on the service list, the QR answer and the card answer.
    const Row rows[] = {
        {"status-403", "", 403, anything},
        {"status-500", "", 500, anything},
        {"status-201", "", 201, anything},
        {"status-204", "", 204, emptyBody},
        {"status-404", "", 404, anything},
        {"empty-body", "", 200, emptyBody},
        {"malformed-json", "", 200, notJson},
        {"top-level-array", "", 200, arrayAnswer},
        {"missing-msg", "", 200, [](const Reply& r) { EXPECT_FALSE(r.json().contains("msg")); }},
        {"missing-txnRand", "", 200, lacks({"msg"}, "txnRand")},
        {"missing-quarnTxnRef", "", 200, lacks({"msg"}, "quarnTxnRef")},
        {"missing-rsaModulus", "", 200, lacks({"msg"}, "rsaModulus")},
        {"missing-rsaExponent", "", 200, lacks({"msg"}, "rsaExponent")},
        {"no-service-list", "", 200, lacks({"msg"}, "paymtSvcInfoList")},
        {"empty-service-list", "", 200, services({})},
        {"service-item-not-object", "", 200, [](const Reply& r) { EXPECT_TRUE(r.json()["msg"]["paymtSvcInfoList"].back().is_string()); }},
        {"unsupported-services", "", 200, services({"APS_SGD_ALIPAY", "XYZ"})},
        {"duplicate-services", "", 200, services({"CC_VISA", "CC_MASTER", "CC_AMEX", "DD_X", "APS_SGD_ALIPAY", "XYZ"})},
        {"redirect-307", "", 307, [](const Reply& r) { EXPECT_TRUE(r.header("location")); }},
        {"redirect-307", "", 200, lacks({}, "error"), true},
        {"status-500", "qr", 500, anything},
        {"malformed-json", "qr", 200, notJson},
        {"missing-msg", "qr", 200, [](const Reply& r) { EXPECT_TRUE(r.json().contains("qrData") && !r.json().contains("msg")); }},
        {"missing-qrData", "qr", 200, lacks({"msg"}, "qrData")},
        {"special-qr-data", "qr", 200, [](const Reply& r) { EXPECT_EQ(r.json()["msg"]["qrData"], "a&b+c d=e?f/g~h%i"); }},
        {"redirect-308", "qr", 200, [](const Reply& r) { EXPECT_TRUE(r.json()["msg"].contains("qrData")); }, true},
        {"status-404", "pan", 404, anything},
        {"empty-body", "pan", 200, emptyBody},
        {"missing-pareq", "pan", 200, lacks({}, "pareq")},
        {"missing-termUrl", "pan", 200, lacks({}, "termUrl")},
        {"missing-md", "pan", 200, lacks({}, "md")},
        {"acs-url-in-msg", "pan", 200, [](const Reply& r) { EXPECT_TRUE(!r.json().contains("acsUrl") && r.json()["msg"].contains("acsUrl")); }},
        {"missing-stageRespCode", "pan", 200, lacks({"msg"}, "stageRespCode")},
        {"missing-actionCode", "pan", 200, lacks({"msg"}, "actionCode")},
        {"missing-msg", "pan", 200, [](const Reply& r) { EXPECT_EQ(r.body, "{}"); EXPECT_TRUE(r.header("hmac")); }},
        {"numeric-status", "pan", 200, [](const Reply& r) { EXPECT_EQ(r.json()["msg"]["quarnTxnStatus"], 0); }},
        {"no-signature-headers", "pan", 200, [](const Reply& r) { EXPECT_FALSE(r.header("hmac") || r.header("keyid")); }},
        {"header-case", "pan", 200, [](const Reply& r) {
             // The names are looked up as they were spelled on the wire, "HMAC" and "keyid", while
             // header("hmac") still finds the value: reading a header by name ignores its case.
             const auto& names = r.headerNames;
             EXPECT_NE(std::find(names.begin(), names.end(), "HMAC"), names.end());
             EXPECT_NE(std::find(names.begin(), names.end(), "keyid"), names.end());
             EXPECT_EQ(r.header("hmac"), SandboxGateway::hmacFor(r.body, "sandbox-scenario-secret"));
         }},
        {"redirect-307", "pan", 200, [](const Reply& r) { EXPECT_EQ(r.json()["msg"]["quarnTxnStatus"], "0"); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "@" + row.target + (row.follow ? " followed" : ""));
        const auto merchant = SandboxGateway::scenario(row.name, row.target);
        SandboxGateway::RequestOptions options;
        options.followRedirects = row.follow;
        Reply reply;
        // With no target the service list itself is spoiled, so it is requested directly:
        // openTransaction would insist on status 200 and on an answer with "msg".
        if (std::string(row.target).empty()) {
            options.headers = {{"KeyId", merchant.keyId}, {"hmac", SandboxGateway::hmacFor(kTxnReq, merchant.secret)}};
            reply = gateway.post("/GW2/TxnReqListener", kTxnReq, options);
        } else {
            // For the other targets the transaction must open normally first, and the fault comes
            // with the second request. The card sent is one that is normally declined, so the row
            // that expects status "0" shows the scenario deciding and not the card.
            const json txn = openTransaction(gateway, merchant);
            reply = std::string(row.target) == "qr" ? requestQrData(gateway, txn, options)
                                                    : submitCard(gateway, txn, SandboxGateway::Cards::declined, "123", options);
        }
        // A transfer that failed has no answer to check, so the test ends here. An ASSERT inside a
        // row's check is different: it leaves that lambda only, and the next row still runs.
        ASSERT_EQ(reply.curlCode, CURLE_OK) << reply.curlError;
        EXPECT_EQ(reply.status, row.status);
        row.check(reply);
    }
}

TEST(SandboxGatewayTest, DelayScenarioOutlastsAShortClientTimeOut) {
    SandboxGateway gateway;
    const auto merchant = SandboxGateway::scenario("delay-3");
    SandboxGateway::RequestOptions options;
    options.headers = {{"KeyId", merchant.keyId}, {"hmac", SandboxGateway::hmacFor(kTxnReq, merchant.secret)}};
    // The client gives up after one second, so the test passes only if the scenario's delay is
    // longer than that.
    options.timeoutSeconds = 1;
    EXPECT_EQ(gateway.post("/GW2/TxnReqListener", kTxnReq, options).curlCode, CURLE_OPERATION_TIMEDOUT);
    // The gateway still holds the request; stopping it must not wait for the delay to end.
}

// The listening socket's backlog as the kernel reports it (ss, from iproute2); -1 when it cannot be read.
int listenBacklog(int port) {
    // The options ask ss for listening TCP sockets, with numbers and without a heading. Its
    // columns start with state, Recv-Q and Send-Q, and for a listening socket Send-Q is the
    // backlog: "LISTEN 0 4096" gives 4096.
    const std::string command = "ss -Hltn 'sport = :" + std::to_string(port) + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char state[32] = {}, received[32] = {}, backlog[32] = {};
    // Each width of 31 leaves room for the closing zero in a buffer of 32. When ss is missing or
    // finds no such socket, fewer than three fields are read and the result is -1.
    const int fields = std::fscanf(pipe, "%31s %31s %31s", state, received, backlog);
    pclose(pipe);
    return fields == 3 ? std::atoi(backlog) : -1;
}

TEST(SandboxGatewayBurst, TwoHundredConnectionsAtOnceAreAllServed) {
    SandboxGateway gateway;
    EXPECT_GE(listenBacklog(gateway.port()), 200) << "a burst must fit the listen queue";
    constexpr int kClients = 200;
    // The vector has its full size before any thread starts, so each client writes its own element
    // and needs no lock; the elements are read after the joins.
    std::vector<Reply> replies(kClients);
    std::vector<std::thread> clients;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            // Clients count themselves in and then wait for go. Without this gate the first ones
            // could be finished before the last threads were even created, and there would be no
            // burst.
            ++ready;
            while (!go) std::this_thread::yield();
            // A cheap endpoint: the burst, not the work behind each request, is under test.
            replies[i] = gateway.get("/sandbox/last");
        });
    while (ready < kClients) std::this_thread::yield();
    go = true;
    for (auto& client : clients) client.join();
    int served = 0;
    // Each comparison adds 1 or 0, so a single refused or failed connection shows in the total.
    for (const auto& reply : replies) served += reply.curlCode == CURLE_OK && reply.status == 200;
    EXPECT_EQ(served, kClients);
}

}  // namespace
}  // namespace obrix::test

namespace obrix::test {
namespace {

// The value of the page's field of that name ("" when it has none).
std::string fieldValue(const std::string& page, const std::string& name) {
    // Takes the text between the mark and the next double quote, without undoing HTML entities. A
    // field that is absent and one that is empty both give "".
    const std::string mark = "name=\"" + name + "\" value=\"";
    auto at = page.find(mark);
    if (at == std::string::npos) return "";
    at += mark.size();
    return page.substr(at, page.find('"', at) - at);
}

// Writes the pairs as a form body, escaping the values but not the names, which must therefore be
// plain: {"MD", "a+b"} gives "MD=a%2Bb". Left as it is, the "+" would be read as a blank.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // libcurl allocates the escaped text, so it has to be released with curl_free once it has
        // been copied into the body.
        char* escaped = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        body += (body.empty() ? "" : "&") + name + "=" + escaped;
        curl_free(escaped);
    }
    return body;
}

std::string base64(const std::string& text) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        // Three bytes are packed into 24 bits and read back as four groups of six. For the single
        // byte "M" (0x4D) the groups start with 19 and 16, giving "TQ", and the two places without
        // input become "==".
        unsigned v = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) v |= static_cast<unsigned char>(text[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < text.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < text.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string formDecode(const std::string& text) {
    std::string spaced = text;
    // Blanks are restored before the percent escapes: "a+b%2Bc" becomes "a b+c". The other way
    // round, the plus that came from "%2B" would be turned into a blank too.
    for (char& c : spaced)
        if (c == '+') c = ' ';
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, spaced.c_str(), static_cast<int>(spaced.size()), &length);
    // The length comes from libcurl, so a decoded zero byte would not cut the text short.
    std::string out(decoded, length);
    curl_free(decoded);
    return out;
}

TEST(SandboxGatewayTest, ThreeDSecurePagesLeadFromTheRedirectToTheOutcome) {
    SandboxGateway gateway;
    const auto merchant = SandboxGateway::cardMerchant();
    SandboxGateway::RequestOptions form;
    form.headers["Content-Type"] = "application/x-www-form-urlencoded";
    struct Row {
        const char* what;
        const char* password;
        bool approved;
    } rows[] = {{"right password", "123456", true}, {"wrong password", "000000", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const json txn = openTransaction(gateway, merchant);
        const json acs = submitCard(gateway, txn, SandboxGateway::Cards::threeDSecure, "123").json();
        // The card answer holds pareq unencoded; the client encodes it in base64 for the redirect,
        // and the gateway's record further down shows it decoded again.
        const std::string paReq = base64(acs.value("pareq", ""));
        // The values go into the query as they are, so the "+", "/" and "=" of base64 are not
        // escaped. The forwarded page must still give back the same PaReq.
        const std::string redirect = "/GW2/pluginpages/acsRedirectForMobile.jsp?PaReq=" + paReq + "&TermUrl=" +
                                     acs.value("termUrl", "") + "&MD=" + acs.value("md", "") + "&acsUrl=" +
                                     acs.value("acsUrl", "");
        // The wrong method and, next, a PaReq that does not belong to this MD are tried before the
        // real request. Both are refused without using up the transaction, since the same MD goes
        // through afterwards.
        EXPECT_EQ(gateway.get(redirect).status, 405);
        EXPECT_EQ(gateway.post("/GW2/pluginpages/acsRedirectForMobile.jsp?PaReq=" + base64("other") + "&TermUrl=t&MD=" +
                                   acs.value("md", "") + "&acsUrl=a",
                               "", form)
                      .status,
                  400);
        const Reply forward = gateway.post(redirect, "", form);
        ASSERT_EQ(forward.status, 200);
        EXPECT_NE(forward.body.find("action=\"/sandbox/acs\""), std::string::npos);
        EXPECT_EQ(fieldValue(forward.body, "PaReq"), paReq);
        const json received = gateway.lastReceived("acsRedirectForMobile");
        EXPECT_EQ(received["method"], "POST");
        // The redirect is a POST whose values all travel in the query, so its body has to be
        // empty.
        EXPECT_EQ(received["bodyLength"], 0);
        EXPECT_EQ(received["pareq"], acs["pareq"]);
        EXPECT_EQ(received["values"]["MD"], acs["md"]);

        const auto fields = std::vector<std::pair<std::string, std::string>>{
            {"PaReq", paReq}, {"TermUrl", acs.value("termUrl", "")}, {"MD", acs.value("md", "")}};
        // The issuer's address answers in two ways: without "otp" it shows the password page, and
        // with "otp" it returns a page that carries PaRes and MD back to the merchant side.
        const Reply issuer = gateway.post("/sandbox/acs", formBody(fields), form);
        ASSERT_EQ(issuer.status, 200);
        EXPECT_NE(issuer.body.find("id=\"otp\""), std::string::npos);
        auto withPassword = fields;
        withPassword.emplace_back("otp", row.password);
        // A wrong password is answered with 200 and a PaRes as well; the refusal first shows on
        // the page that acsTerm returns.
        const Reply answered = gateway.post("/sandbox/acs", formBody(withPassword), form);
        ASSERT_EQ(answered.status, 200);
        const Reply last = gateway.post(
            "/GW2/credit/acsTerm",
            formBody({{"PaRes", fieldValue(answered.body, "PaRes")}, {"MD", fieldValue(answered.body, "MD")}}), form);
        ASSERT_EQ(last.status, 200);
        EXPECT_NE(last.body.find("name=\"quarnResult\""), std::string::npos);
        if (row.approved) {
            // The hmac is made over the decoded text, so txnResp is form-decoded first. Signing
            // the field as it stands in the page would give another value.
            const std::string txnResp = formDecode(fieldValue(last.body, "txnResp"));
            EXPECT_EQ(fieldValue(last.body, "hmac"), SandboxGateway::hmacFor(txnResp, merchant.secret));
            EXPECT_EQ(fieldValue(last.body, "KeyId"), merchant.keyId);
            EXPECT_EQ(json::parse(txnResp)["msg"]["quarnTxnRef"], txn["quarnTxnRef"]);
            EXPECT_NE(fieldValue(last.body, "txnResp").find('+'), std::string::npos);  // a blank as "+"
            // The text contains a real plus besides its blanks, so a client that decodes the two
            // in the wrong order ends up with a different hmac.
            EXPECT_NE(fieldValue(last.body, "txnResp").find("%2B"), std::string::npos);
        } else {
            EXPECT_EQ(fieldValue(last.body, "stageRespCode"), "SBX-3DN");
            EXPECT_EQ(fieldValue(last.body, "actionCode"), "1");
            EXPECT_EQ(fieldValue(last.body, "hmac"), "");
        }
        // The outcome is given once: the transaction is no longer waiting for its payer.
        EXPECT_EQ(gateway.post("/GW2/credit/acsTerm",
                               formBody({{"PaRes", fieldValue(answered.body, "PaRes")}, {"MD", acs.value("md", "")}}), form)
                      .status,
                  400);
    }
}

// The gateway started by hand where it cannot listen: it says why and how to choose another address, and
// leaves no state folder behind in the folder it was started from.
TEST(SandboxGatewayTest, AnAddressItCannotListenOnIsNamedWithTheReasonAndLeavesNothing) {
    // Keeps a port occupied for the whole test. The port is left at 0, so the system picks a free
    // one, and getsockname then tells which it was.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string takenPort = std::to_string(ntohs(address.sin_port));

    // The second address belongs to a block reserved for documentation, so no interface should
    // carry it. Its port is 0, so the address and not the port is the reason for the failure.
    const struct {
        const char* what;
        std::string listen;
        int reason;
    } rows[] = {
        {"a port another program listens on", "127.0.0.1:" + takenPort, EADDRINUSE},
        {"an address of no interface here", "192.0.2.1:0", EADDRNOTAVAIL},
    };
    const auto binary = std::filesystem::path(OBRIX_TEST_BINARY_DIR) / "tools/sandbox-gateway/obrix-sandbox-gateway";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The program starts in an empty folder of its own, so anything it leaves behind is easy
        // to see.
        const auto here = std::filesystem::temp_directory_path() /
                          ("obrix-sandbox-taken-" + std::to_string(getpid()));
        std::filesystem::create_directories(here);
        // Error output is joined to the normal output, and the shell prints the exit status after
        // it, so a single pipe delivers both the message and the status.
        const std::string command = "cd '" + here.string() + "' && '" + binary.string() + "' --listen " +
                                    row.listen + " 2>&1; echo \"exit $?\"";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
        // The expected reason is the system's own text for the error number, so the check does not
        // depend on how the platform words it.
        EXPECT_NE(output.find("cannot listen on " + row.listen + ": " + std::strerror(row.reason)), std::string::npos)
            << output;
        EXPECT_NE(output.find("--listen HOST:PORT"), std::string::npos) << output;
        EXPECT_NE(output.find("exit 1"), std::string::npos) << output;
        // The text after << is built only when the check fails, which means the folder has an
        // entry. In an empty folder the iterator would be at its end and must not be dereferenced.
        EXPECT_TRUE(std::filesystem::is_empty(here)) << "it made " << std::filesystem::directory_iterator(here)->path();
        std::filesystem::remove_all(here);
    }
    close(taken);
}

}  // namespace
}  // namespace obrix::test
