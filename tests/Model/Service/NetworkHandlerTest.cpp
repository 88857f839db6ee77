// The gateway client end to end: real HTTPS on loopback against the sandbox gateway.
#include "Model/Service/NetworkHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <strings.h>
#include <variant>

#include <curl/curl.h>

#include "support/LogCapture.h"
#include "Model/Messages/Request/Payment3DRequest.h"
#include "Model/Messages/Request/PaymentQRRequest.h"
#include "Model/Messages/Request/RequestQRInfo.h"
#include "support/GatewayClientSuite.h"
#include "support/ServiceTestSupport.h"
#include "support/SandboxGateway.h"
#include "Security/RSA/RSAWrapper.h"
#include "Util/Util.h"

namespace obrix::test {
namespace {

// Adds nothing to the suite it derives from. The tests use that suite's senders, which return a
// Sent: its answers record what the completion delivered, and answeredBeforeReturn tells whether
// that happened inside the sending call.
class NetworkHandlerTest : public GatewayClientSuite {};

// Each scenario's outcome at each endpoint: an error (action, error code under the endpoint's stage), or
// success. The transport rows are the same for all three requests; parser rows follow each parser.
struct StatusRow {
    const char* what;
    const char* scenario;
    // Holds the code without its stage, because codes() adds the stage of the endpoint under test.
    // For the service list, ("1", "9022") stands for error code "2100-69022" with action "1".
    std::optional<std::pair<const char*, const char*>> error;  // (action, error); none: success
};

// 403 and 500 have a code of their own; the other statuses listed, even the successful 201 and
// 204, share 9003. Under HTTP, 307 and 308 keep the method and body, so a followed redirect can
// still end in a normal answer.
const StatusRow kStatusRows[] = {
    {"status 403 is refused with 9022", "status-403", {{"1", "9022"}}},
    {"status 500 is refused with 9022", "status-500", {{"1", "9022"}}},
    {"status 201 is another status: 9003", "status-201", {{"1", "9003"}}},
    {"status 204 is another status: 9003", "status-204", {{"1", "9003"}}},
    {"status 404 is another status: 9003", "status-404", {{"1", "9003"}}},
    {"a 307 redirect is followed with the POST", "redirect-307", std::nullopt},
    {"a 308 redirect is followed with the POST", "redirect-308", std::nullopt},
};

TEST_F(NetworkHandlerTest, StatusesMapToTheRequestsOwnStage) {
    for (Endpoint endpoint : kEndpoints) {
        for (const auto& row : kStatusRows) {
            SCOPED_TRACE(std::string(nameOf(endpoint)) + ": " + row.what);
            auto sent = sendTo(endpoint, row.scenario);
            ASSERT_TRUE(sent.answers->waitFor(1)) << "no answer";
            Answer answer = sent.answers->first();
            if (row.error) {
                EXPECT_EQ(describe(answer.error),
                          describe(codes(endpoint, row.error->first, row.error->second)));
            } else {
                EXPECT_EQ(describe(answer.error), "no error");
                // Which of the three is filled depends on the endpoint, so one of them is enough
                // here.
                EXPECT_TRUE(answer.service || answer.qrData || answer.card) << "success without an answer";
            }
            EXPECT_FALSE(sent.answeredBeforeReturn) << "a sent request must answer later, on its own queue";
            EXPECT_FALSE(sent.answers->anyOnMainThread());
            EXPECT_EQ(sent.answers->count(), 1u);
        }
    }
}

// Status 200 with an answer the parser cannot use: the parser's own codes reach the caller unchanged.
struct ParserRow {
    const char* what;
    Endpoint endpoint;
    const char* scenario;
    // Without a value the row expects success: describe() turns an absent error into "no error" on
    // both sides of the comparison.
    std::optional<Codes> error;
};

// An empty body and malformed JSON give the same code at a given endpoint, but the action differs:
// "1" for the service list, "2" for QR and card. The declined card is the row whose code changes
// stage, from 2300 to 2400.
const ParserRow kParserRows[] = {
    {"service list: empty body", Endpoint::serviceList, "empty-body", Codes{"2100-69005", "1"}},
    {"service list: malformed JSON", Endpoint::serviceList, "malformed-json", Codes{"2100-69005", "1"}},
    {"service list: no rsaExponent", Endpoint::serviceList, "missing-rsaExponent", Codes{"2100-69005", "1"}},
    {"service list: no service list is still an answer", Endpoint::serviceList, "no-service-list", std::nullopt},
    {"QR: empty body", Endpoint::qr, "empty-body", Codes{"2500-69005", "2"}},
    {"QR: malformed JSON", Endpoint::qr, "malformed-json", Codes{"2500-69005", "2"}},
    {"QR: no qrData", Endpoint::qr, "missing-qrData", Codes{"2500-69061", "1"}},
    {"card: empty body", Endpoint::card, "empty-body", Codes{"2300-69005", "2"}},
    {"card: malformed JSON", Endpoint::card, "malformed-json", Codes{"2300-69005", "2"}},
    {"card: 3-D Secure without md", Endpoint::card, "missing-md", Codes{"2300-69042", "2"}},
    {"card: declined without actionCode", Endpoint::card, "missing-actionCode", Codes{"2400-69046", "2"}},
};

TEST_F(NetworkHandlerTest, UnusableAnswersGetTheParsersCodes) {
    for (const auto& row : kParserRows) {
        SCOPED_TRACE(row.what);
        auto sent = sendTo(row.endpoint, row.scenario);
        ASSERT_TRUE(sent.answers->waitFor(1)) << "no answer";
        EXPECT_EQ(describe(sent.answers->first().error), describe(row.error));
        EXPECT_EQ(sent.answers->count(), 1u);
    }
}

TEST_F(NetworkHandlerTest, AGatewayThatSendsNothingForTheTimeOutGives9002) {
    // One second is well below the four seconds for which the "delay-4" scenario holds its answer,
    // so the time-out comes first.
    Settings::shared().requestTimeoutSeconds = 1;
    for (Endpoint endpoint : kEndpoints) {
        SCOPED_TRACE(nameOf(endpoint));
        Sent sent;
        if (endpoint == Endpoint::serviceList) {
            sent = sendTo(endpoint, "delay-4");
        } else {
            // The transaction is opened with the normal time-out; only its later request is held.
            Settings::shared().requestTimeoutSeconds = 70;
            // The second argument names the request to hold, "qr" or "pan", so that opening the
            // transaction is answered normally.
            auto answer = openTransaction(SandboxGateway::scenario("delay-4", endpoint == Endpoint::qr ? "qr" : "pan"));
            ASSERT_TRUE(answer);
            // Shortened again before the held request goes out; with 70 seconds still in force,
            // the answer would arrive after four seconds and no time-out would occur.
            Settings::shared().requestTimeoutSeconds = 1;
            sent = endpoint == Endpoint::qr ? sendQR(qrRequestFor(answer)) : sendCard(cardRequestFor(answer));
        }
        ASSERT_TRUE(sent.answers->waitFor(1));
        EXPECT_EQ(describe(sent.answers->first().error), describe(codes(endpoint, "1", "9002")));
    }
}

TEST_F(NetworkHandlerTest, AConnectionThatCannotBeMadeGives9003) {
    // Port 1 on loopback: nothing listens there.
    Settings::shared().gatewayServiceHost = "127.0.0.1:1";
    // Both host settings change, so that none of the endpoints in the loop still points at the
    // sandbox gateway.
    Settings::shared().gatewayWebHost = "127.0.0.1:1";
    // Created before the requests, so that the lines they log are captured.
    LogCapture logs;
    for (Endpoint endpoint : kEndpoints) {
        SCOPED_TRACE(nameOf(endpoint));
        // Opening a transaction would itself need a reachable gateway, so the QR and card requests
        // are sent without one.
        auto sent = sendWithoutTransaction(endpoint);
        ASSERT_TRUE(sent.answers->waitFor(1));
        EXPECT_EQ(describe(sent.answers->first().error), describe(codes(endpoint, "1", "9003")));
    }
    auto lines = logs.lines();
    // A captured line is a pair of level and text. rfind with position 0 can match only at the
    // start, which makes it a test for the prefix.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& line) { return line.first == 5 && line.second.rfind("Error : ", 0) == 0; }))
        << "the transport error is logged at level 5";
}

TEST_F(NetworkHandlerTest, AHostSettingThatFormsNoAddressFailsAtOnceWithNothingSent) {
    // A usable setting is a bare host, with a numeric port if one is given. The rows break this
    // with empty text, a space, a scheme, a port that is no number, a path, and brackets around
    // something other than an IPv6 address.
    const char* hosts[] = {"",        "gateway host", "https://127.0.0.1", "127.0.0.1:port", "127.0.0.1/GW2",
                           "[abc]",   "[1.2.3.4]",    "[e:]",              "[abc]:8443"};
    for (const char* host : hosts) {
        for (Endpoint endpoint : kEndpoints) {
            SCOPED_TRACE(std::string(nameOf(endpoint)) + " with host \"" + host + "\"");
            Settings::shared().gatewayServiceHost = host;
            Settings::shared().gatewayWebHost = host;
            auto sent = sendWithoutTransaction(endpoint);
            // The completion has already run inside the sending call, so there is nothing to wait
            // for before first() is read.
            ASSERT_TRUE(sent.answeredBeforeReturn);
            EXPECT_EQ(describe(sent.answers->first().error), describe(codes(endpoint, "1", "9004")));
            EXPECT_TRUE(sent.answers->anyOnMainThread()) << "answered on the caller's thread";
        }
    }
    EXPECT_TRUE(gateway().lastReceived("TxnReqListener").is_null());
}

TEST_F(NetworkHandlerTest, AServiceListWithoutHmacOrRequestTextFailsAtOnce) {
    const Merchant merchant = SandboxGateway::merchant();
    const std::string txnReq = transactionRequest();
    // A correct signature for the request text, so that a row fails because of the one value it
    // changes and not because of a mismatch between the two.
    const std::string hmac = SandboxGateway::hmacFor(txnReq, merchant.secret);
    struct Row {
        const char* what;
        std::optional<std::string> hmac;
        std::optional<std::string> txnReq;
    } rows[] = {
        {"empty HMAC", "", txnReq},
        {"absent HMAC", std::nullopt, txnReq},
        {"empty request text", hmac, ""},
        {"absent request text", hmac, std::nullopt},
        {"an HMAC that would split its header line", hmac + "\r\nX-Injected: 1", txnReq},
        {"a blank HMAC", "   ", txnReq},
        {"an HMAC of tabs", "\t\t", txnReq},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto sent = sendServiceList(merchant.keyId, row.hmac, row.txnReq);
        ASSERT_TRUE(sent.answeredBeforeReturn);
        EXPECT_EQ(describe(sent.answers->first().error), describe(Codes{"2100-69004", "1"}));
    }
    EXPECT_TRUE(gateway().lastReceived("TxnReqListener").is_null()) << "nothing may be sent";
}

TEST_F(NetworkHandlerTest, AMessageThatCannotBeSerialisedFailsAtOnce) {
    LogCapture logs;
    // The QR and card messages are built from an opened transaction, so this one request does
    // reach the gateway; the checks at the end look at the two later endpoints instead.
    auto answer = openTransaction(SandboxGateway::merchant());
    ASSERT_TRUE(answer);
    auto qr = qrRequestFor(answer);
    // The bytes FF and FE cannot occur in UTF-8, and in the name below C3 announces a second byte
    // that "(" cannot be. The JSON library refuses to serialise such text by default.
    qr->setClientInfo(std::string("model:\xff\xfe"));
    auto card = cardRequestFor(answer);
    card->setName(std::string("\xc3("));

    auto qrSent = sendQR(qr);
    ASSERT_TRUE(qrSent.answeredBeforeReturn);
    // The two messages fail with the same number, 69004, each under its own stage: 2500 for QR and
    // 2300 for the card.
    EXPECT_EQ(describe(qrSent.answers->first().error), describe(Codes{"2500-69004", "1"}));
    auto cardSent = sendCard(card);
    ASSERT_TRUE(cardSent.answeredBeforeReturn);
    EXPECT_EQ(describe(cardSent.answers->first().error), describe(Codes{"2300-69004", "1"}));

    auto lines = logs.lines();
    // Exactly two lines, one for each message that failed; a success or a repeated attempt would
    // change the count.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) {
                                return line.first == 5 && line.second.rfind("Err construct JSON = ", 0) == 0;
                            }),
              2);
    EXPECT_TRUE(gateway().lastReceived("getApsQrData").is_null());
    EXPECT_TRUE(gateway().lastReceived("panSubmit").is_null());
}

// Calls the completion step directly with made-up outcomes. It knows no endpoint, so its codes
// begin at the dash: "-69003" here is "2100-69003" once it belongs to a service list request.
TEST_F(NetworkHandlerTest, CompletionStepsMapEachOutcomeInOrder) {
    // The row no real transfer gives (a completion without any body object) is only reachable here.
    using Outcome = NetworkHandler::TransferOutcome;
    // The header values are filled in even for outcomes that fail, so the test can show that an
    // error drops them.
    auto make = [](bool failed, bool timedOut, std::optional<Bytes> body, long status) {
        Outcome outcome;
        outcome.failed = failed;
        outcome.timedOut = timedOut;
        outcome.errorDescription = "described";
        outcome.body = std::move(body);
        outcome.statusCode = status;
        outcome.hmac = "h";
        outcome.keyId = "k";
        return outcome;
    };
    // Rows that meet two conditions fix the order of the tests. A failed transfer that also timed
    // out gives 69002 and not 69003; a missing body with status 500 gives 69005 and not 69022.
    struct Row {
        const char* what;
        Outcome outcome;
        std::optional<Codes> error;
    } rows[] = {
        {"time-out comes before everything else", make(true, true, Bytes{}, 200), Codes{"-69002", "1"}},
        {"other transport error", make(true, false, Bytes{}, 200), Codes{"-69003", "1"}},
        {"no body object", make(false, false, std::nullopt, 200), Codes{"-69005", "2"}},
        {"no body object is tested before the status", make(false, false, std::nullopt, 500), Codes{"-69005", "2"}},
        {"status 403", make(false, false, Bytes{'x'}, 403), Codes{"-69022", "1"}},
        {"status 500", make(false, false, Bytes{}, 500), Codes{"-69022", "1"}},
        {"status 302 left over", make(false, false, Bytes{}, 302), Codes{"-69003", "1"}},
        {"status 200 with an empty body goes on", make(false, false, Bytes{}, 200), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        int calls = 0;
        std::shared_ptr<QUARNError> error;
        std::optional<Bytes> body;
        std::optional<std::string> hmac, keyId;
        // The callback writes to locals by reference and the results are read straight afterwards,
        // so the step has to call it before returning.
        NetworkHandler::completeTransfer(row.outcome, [&](std::shared_ptr<QUARNError> e, std::optional<Bytes> b,
                                                          std::optional<std::string> h, std::optional<std::string> k) {
            ++calls;
            error = e;
            body = b;
            hmac = h;
            keyId = k;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(describe(codesOf(error)), describe(row.error));
        if (error) {
            EXPECT_FALSE(body || hmac || keyId) << "an error carries no body and no header values";
        } else {
            // Tests that a body is present, not that it has content: the row with status 200
            // carries zero bytes and still passes.
            EXPECT_TRUE(body);
            EXPECT_EQ(hmac, "h");
            EXPECT_EQ(keyId, "k");
        }
    }
}

TEST_F(NetworkHandlerTest, TheServiceListBodyIsSentByteForByte) {
    LogCapture logs;
    const Merchant merchant = SandboxGateway::merchant();
    // Odd spacing, member order, escapes and non-ASCII text that a re-serialisation would change.
    const std::string txnReq =
        "{ \"msg\" :{\"merchantTxnRef\":\"R\\u00e9f-\xc3\xa9-\xe2\x9c\x93\" ,\"b\":1.50, \"a\":[2,1]},\n\t\"ss\":\"1\"}  ";
    // The signature covers these exact bytes. If the client parsed and rewrote the text, the
    // gateway would compute another value and signatureMatched would be false.
    const std::string hmac = SandboxGateway::hmacFor(txnReq, merchant.secret);
    auto sent = sendServiceList(merchant.keyId, hmac, txnReq);
    ASSERT_TRUE(sent.answers->waitFor(1));
    EXPECT_EQ(describe(sent.answers->first().error), "no error");

    json received = gateway().lastReceived("TxnReqListener");
    // Stops here when nothing was recorded, because at() on a null value would throw instead of
    // reporting a failed check.
    ASSERT_FALSE(received.is_null());
    EXPECT_EQ(received.at("method"), "POST");
    EXPECT_EQ(received.at("body").get<std::string>(), txnReq);
    // Counted in bytes: the two non-ASCII characters written as raw bytes take two and three, so a
    // length in characters would be three too small.
    EXPECT_EQ(received.at("bodyLength").get<std::size_t>(), txnReq.size());
    EXPECT_TRUE(received.at("signatureMatched").get<bool>());
    EXPECT_EQ(receivedHeader(received, "KeyId"), merchant.keyId);
    EXPECT_EQ(receivedHeader(received, "hmac"), hmac);
    EXPECT_EQ(receivedHeader(received, "Content-Type"), "application/json");
    EXPECT_EQ(receivedHeader(received, "Accept"), std::nullopt) << "the service list sends no Accept";

    // The signature, the key identifier and the request body must stay out of the logs, while the
    // address and the status are expected there.
    EXPECT_FALSE(logs.mentions(hmac));
    EXPECT_FALSE(logs.mentions(merchant.keyId));
    EXPECT_FALSE(logs.mentions("merchantTxnRef"));
    EXPECT_TRUE(logs.contains("[NetworkHandler] Get service List"));
    EXPECT_TRUE(logs.contains("[NetworkHandler] >> URL : https://" + gateway().host() + "/GW2/TxnReqListener"));
    EXPECT_TRUE(logs.contains("Status Code: 200"));
}

TEST_F(NetworkHandlerTest, AnAbsentKeyIdentifierSendsNoKeyIdHeader) {
    const std::string txnReq = transactionRequest();
    auto sent = sendServiceList(std::nullopt, SandboxGateway::hmacFor(txnReq, SandboxGateway::merchant().secret), txnReq);
    ASSERT_TRUE(sent.answers->waitFor(1));
    // The gateway does not know the merchant without it.
    EXPECT_EQ(describe(sent.answers->first().error), describe(Codes{"2100-69022", "1"}));
    json received = gateway().lastReceived("TxnReqListener");
    ASSERT_FALSE(received.is_null());
    // No value means that the header is missing altogether, which differs from a header that was
    // sent empty.
    EXPECT_EQ(receivedHeader(received, "KeyId"), std::nullopt);
    EXPECT_TRUE(receivedHeader(received, "hmac"));
}

TEST_F(NetworkHandlerTest, QRAndCardMessagesArePrettyPrintedJsonWithTheirHeaders) {
    // The QR and card requests below both belong to this one transaction.
    auto answer = openTransaction(SandboxGateway::merchant());
    ASSERT_TRUE(answer);
    auto qr = sendQR(qrRequestFor(answer));
    ASSERT_TRUE(qr.answers->waitFor(1));
    // The sandbox builds the QR text from the transaction reference, so a match shows that the
    // reference from the first answer travelled with the QR request.
    EXPECT_EQ(qr.answers->first().qrData, "sandbox-qr:" + answer->quarnTxnRef().value_or(""));
    auto card = sendCard(cardRequestFor(answer));
    ASSERT_TRUE(card.answers->waitFor(1));

    struct Row {
        const char* endpoint;
        // Null skips the comparison of contents. That is the case for panSubmit, where the format
        // and the headers are still checked.
        nlohmann::ordered_json expected;
    } rows[] = {{"getApsQrData", qrRequestFor(answer)->dictionary()}, {"panSubmit", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.endpoint);
        // The gateway keeps a record per endpoint name, so both requests can be inspected after
        // both have been answered.
        json received = gateway().lastReceived(row.endpoint);
        ASSERT_FALSE(received.is_null());
        std::string body = received.at("body");
        // Looks for a line break, four spaces and an opening quote, which compact JSON would not
        // contain between its members.
        EXPECT_NE(body.find("\n    \""), std::string::npos) << "pretty-printed with line breaks and indentation";
        // With exceptions turned off, malformed text gives a discarded value. That is not an
        // object, so the next check fails instead of the parser throwing.
        json parsed = json::parse(body, nullptr, false);
        ASSERT_TRUE(parsed.is_object());
        if (!row.expected.is_null()) {
            // Dumping and parsing again turns the ordered object into the plain JSON type, whose
            // keys are sorted; the comparison therefore ignores the order of members.
            EXPECT_EQ(parsed, json::parse(row.expected.dump()));
        }
        EXPECT_EQ(receivedHeader(received, "Accept"), "application/json");
        EXPECT_EQ(receivedHeader(received, "Content-Type"), "application/json");
        EXPECT_EQ(receivedHeader(received, "KeyId"), std::nullopt);
    }
}

TEST_F(NetworkHandlerTest, TheCardAnswersSignatureHeadersAreFoundWhateverTheirCase) {
    struct Row {
        const char* what;
        const char* scenario;  // nullptr: the plain card merchant
        bool signatureHeaders;
    } rows[] = {
        {"\"hmac\" and \"KeyId\" as the gateway usually writes them", nullptr, true},
        {"\"HMAC\" and \"keyid\"", "header-case", true},
        {"no signature headers", "no-signature-headers", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Merchant merchant = row.scenario ? SandboxGateway::scenario(row.scenario, "pan") : SandboxGateway::merchant();
        auto answer = openTransaction(merchant);
        ASSERT_TRUE(answer);
        auto sent = sendCard(cardRequestFor(answer));
        ASSERT_TRUE(sent.answers->waitFor(1));
        auto card = sent.answers->first().card;
        ASSERT_TRUE(card) << describe(sent.answers->first().error);
        EXPECT_FALSE(card->acs());
        // data() holds one of several types, and std::get throws on the wrong one, so the type is
        // asserted first.
        ASSERT_TRUE(std::holds_alternative<Bytes>(card->data()));
        const Bytes& bytes = std::get<Bytes>(card->data());
        const std::string body(bytes.begin(), bytes.end());
        if (row.signatureHeaders) {
            // Computed over the raw bytes handed to the caller. Equality shows both that the
            // header was found and that the body was not altered on its way.
            EXPECT_EQ(card->hmac(), SandboxGateway::hmacFor(body, merchant.secret));
            EXPECT_EQ(card->keyId(), merchant.keyId);
        } else {
            // Missing headers are reported as absent and not as empty text, so a caller can tell
            // the two apart.
            EXPECT_EQ(card->hmac(), std::nullopt);
            EXPECT_EQ(card->keyId(), std::nullopt);
        }
    }
}

// Starts eight requests before waiting for any of them. The first is held for two seconds, so
// later ones can finish earlier, and an answer delivered to the wrong request would show up as a
// wrong outcome in its row.
TEST_F(NetworkHandlerTest, OverlappingRequestsAreEachAnsweredOnceWithTheirOwnOutcome) {
    struct Row {
        const char* what;
        Merchant merchant;
        std::optional<Codes> error;
    };
    std::vector<Row> rows = {
        {"held for two seconds", SandboxGateway::scenario("delay-2"), std::nullopt},
        {"refused", SandboxGateway::scenario("status-403"), Codes{"2100-69022", "1"}},
        {"plain", SandboxGateway::merchant(), std::nullopt},
        {"held for one second", SandboxGateway::scenario("delay-1"), std::nullopt},
        {"not found", SandboxGateway::scenario("status-404"), Codes{"2100-69003", "1"}},
        {"card merchant", SandboxGateway::cardMerchant(), std::nullopt},
        {"malformed", SandboxGateway::scenario("malformed-json"), Codes{"2100-69005", "1"}},
        {"QR merchant", SandboxGateway::qrMerchant(), std::nullopt},
    };
    std::vector<Sent> sent;
    // sent[i] belongs to rows[i]; the loops below rely on both lists having the same order.
    for (const auto& row : rows) sent.push_back(sendServiceList(row.merchant));
    std::set<std::string> transactions;
    // Waits for every request before anything is counted, so that a second answer to an early
    // request has had time to arrive.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        ASSERT_TRUE(sent[i].answers->waitFor(1));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(sent[i].answers->count(), 1u);
        Answer answer = sent[i].answers->first();
        EXPECT_EQ(describe(answer.error), describe(rows[i].error));
        if (!rows[i].error) {
            ASSERT_TRUE(answer.service);
            // insert() reports false for a value already in the set. The five successful rows must
            // therefore bring five different transaction values; two absent ones would also
            // collide, as both become empty text.
            EXPECT_TRUE(transactions.insert(answer.service->txnRand().value_or("")).second)
                << "each request has its own transaction";
        }
    }
}

// The gateway's inspection record, read without checking its certificate: the fixture's own reader
// checks it, and a gateway with a faulty certificate is exactly what is inspected here.
json inspectWithoutTrust(const SandboxGateway& gateway) {
    CURL* easy = curl_easy_init();
    // An empty object has no endpoint keys, so the caller's contains() check fails rather than
    // taking a failed inspection for an idle gateway.
    if (!easy) return json::object();
    std::string body;
    std::string address = gateway.url("/sandbox/last");
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // The plus sign converts the lambda to a plain function pointer, which is needed because
    // curl_easy_setopt takes variable arguments. Returning less than size * count would make curl
    // abort the transfer.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    });
    CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // Text that is not JSON gives a discarded value, on which contains() is false, just as for the
    // empty object returned after a failed transfer.
    return result == CURLE_OK ? json::parse(body, nullptr, false) : json::object();
}

// Has no shared gateway: each test starts its own, with the certificate it needs, and points the
// settings at it before calling serviceList().
class NetworkHandlerTrustTest : public ::testing::Test {
protected:
    // Declared before the client and so destroyed after it, since members are destroyed in reverse
    // order.
    SettingsScope settings_;
    std::shared_ptr<NetworkHandler> client_ = std::make_shared<NetworkHandler>();

    // Sends one correctly signed service list request and blocks until it is answered. No value
    // means success; otherwise the codes of the error are returned.
    std::optional<Codes> serviceList() {
        auto answers = Recorder<std::optional<Codes>>::make();
        const Merchant merchant = SandboxGateway::merchant();
        const std::string txnReq = transactionRequest();
        // The callback holds its own copy of the recorder pointer, so it does not depend on this
        // function's locals if it runs after the wait has given up.
        client_->getServiceListWithApiKey(merchant.keyId, SandboxGateway::hmacFor(txnReq, merchant.secret), txnReq,
                                          [answers](std::shared_ptr<QUARNError> error, std::shared_ptr<ServiceResponse>) {
                                              answers->add(codesOf(error));
                                          });
        EXPECT_TRUE(answers->waitFor(1));
        // A missing answer gets codes of its own, because returning no value would read as
        // success.
        return answers->count() ? answers->first() : Codes{"no answer", ""};
    }
};

TEST_F(NetworkHandlerTrustTest, ARefusedServerCertificateEndsTheRequestBeforeAnyBody) {
    for (const char* fault : {"self-signed", "expired", "wrong-host"}) {
        SCOPED_TRACE(fault);
        SandboxGateway gateway({"--cert-fault", fault});
        gateway.applyTo(Settings::shared());
        LogCapture logs;
        // Starts from true, so that finding false afterwards shows that the refusal itself reset
        // the flag.
        client_->setTrust(true);
        EXPECT_EQ(describe(serviceList()), describe(Codes{"2100-69003", "1"}));
        EXPECT_FALSE(client_->trust());
        EXPECT_TRUE(logs.contains("auth method : URLAuthenticationMethodServerTrust"));
        EXPECT_TRUE(logs.contains("challenge.protectionSpace.host = 127.0.0.1"));
        json inspection = inspectWithoutTrust(gateway);
        // Tells a failed inspection from a quiet gateway: the key must exist, and its null value
        // then means that no request was recorded.
        ASSERT_TRUE(inspection.contains("TxnReqListener"));
        EXPECT_TRUE(inspection.at("TxnReqListener").is_null()) << "no request reached the gateway";
    }
}

TEST_F(NetworkHandlerTrustTest, AServerTrustedThroughTheCaFileSettingIsAccepted) {
    SandboxGateway gateway;
    struct Row {
        const char* what;
        std::string host;
        std::optional<std::string> caFile;
        std::optional<Codes> error;
        // nullptr skips the log checks, as for the CA file that cannot be read.
        const char* loggedHost;
    } rows[] = {
        {"by address, CA file added to the system store", gateway.host(), gateway.caFile(), std::nullopt, "127.0.0.1"},
        {"by name", gateway.localhostHost(), gateway.caFile(), std::nullopt, "localhost"},
        {"system store alone does not know the test CA", gateway.host(), std::nullopt, Codes{"2100-69003", "1"},
         "127.0.0.1"},
        {"a CA file that cannot be read", gateway.host(), gateway.stateDir() + "/missing.pem",
         Codes{"2100-69003", "1"}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Applies the gateway's settings afresh for each row and then replaces the host and CA
        // file, so nothing carries over from the row before.
        gateway.applyTo(Settings::shared());
        Settings::shared().gatewayServiceHost = row.host;
        Settings::shared().caFile = row.caFile;
        LogCapture logs;
        // Set to the opposite of what the row expects, so the check passes only if the request
        // changed the flag.
        client_->setTrust(!row.error);
        EXPECT_EQ(describe(serviceList()), describe(row.error));
        EXPECT_EQ(client_->trust(), !row.error);
        if (row.loggedHost) {
            EXPECT_TRUE(logs.contains("auth method : URLAuthenticationMethodServerTrust"));
            EXPECT_TRUE(logs.contains(std::string("challenge.protectionSpace.host = ") + row.loggedHost));
            auto lines = logs.lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
                // Any count but zero is accepted, so the test does not depend on the length of the
                // certificate chain.
                return line.first == 2 && line.second.rfind("CERT COUNT ", 0) == 0 && line.second != "CERT COUNT 0";
            }));
        }
    }
}

// Hands made-up challenges straight to the client, without a connection. A method other than
// server trust is left to the default handling and keeps the flag; server trust with nothing to
// evaluate is rejected and clears it.
TEST_F(NetworkHandlerTrustTest, OtherChallengesGetTheDefaultHandling) {
    LogCapture logs;
    struct Row {
        const char* what;
        NetworkHandler::AuthenticationChallenge challenge;
        NetworkHandler::AuthChallengeDisposition disposition;
        bool trustAfter;
    } rows[] = {
        {"a client-certificate request", {NetworkHandler::authenticationMethodClientCertificate, "127.0.0.1", nullptr},
         NetworkHandler::AuthChallengeDisposition::PerformDefaultHandling, true},
        {"server trust without a trust object", {NetworkHandler::authenticationMethodServerTrust, "127.0.0.1", nullptr},
         NetworkHandler::AuthChallengeDisposition::RejectProtectionSpace, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Reset for each row, because the client is shared and a rejected challenge leaves the
        // flag false.
        client_->setTrust(true);
        int calls = 0;
        NetworkHandler::AuthChallengeDisposition disposition{};
        client_->URLSession(nullptr, row.challenge,
                            [&](NetworkHandler::AuthChallengeDisposition d, X509_STORE_CTX* credential) {
                                ++calls;
                                disposition = d;
                                // Neither way of handling the challenge passes on a credential.
                                EXPECT_EQ(credential, nullptr);
                            });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(disposition, row.disposition);
        EXPECT_EQ(client_->trust(), row.trustAfter);
        EXPECT_TRUE(logs.contains("auth method : " + row.challenge.authenticationMethod));
    }
}

}  // namespace
}  // namespace obrix::test
