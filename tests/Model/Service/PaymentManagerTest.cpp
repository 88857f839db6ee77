// The payment manager against the sandbox gateway: opening payments, each operation before and after
// the service-list answer, the late answer of an older payment, and a whole card submission.
#include "Model/Service/PaymentManager.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <variant>

#include "support/LogCapture.h"
#include "support/ServiceTestSupport.h"
#include "support/SandboxGateway.h"

namespace obrix::test {
namespace {

using Cards = SandboxGateway::Cards;
using Merchant = SandboxGateway::Merchant;
using nlohmann::json;
using nlohmann::ordered_json;

// One operation's outcome: which callback was called and with what.
template <typename Value>
struct Outcome {
    // Both callbacks write to this one recorder, so a test sees which came first and how many came
    // in all. Alternative 0 is a failure, 1 a success. Copies of the Outcome and callbacks still
    // pending share it.
    std::shared_ptr<Recorder<std::variant<std::shared_ptr<QUARNError>, Value>>> calls =
        Recorder<std::variant<std::shared_ptr<QUARNError>, Value>>::make();
    // Filled by the helpers below from the call count read right after the operation returns; true
    // means the answer did not have to be waited for.
    bool answeredBeforeReturn = false;

    // Captures the recorder, not this, so a late callback still has somewhere to write after the
    // Outcome has been copied or destroyed.
    std::function<void(Value)> success() const {
        return [calls = calls](Value value) { calls->add(std::move(value)); };
    }
    std::function<void(std::shared_ptr<QUARNError>)> failure() const {
        return [calls = calls](std::shared_ptr<QUARNError> error) { calls->add(std::move(error)); };
    }
    bool wait() const { return calls->waitFor(1); }
    // Looks at the first call only. A success gives nullopt, which describeFailure() words as "no
    // error".
    std::optional<Codes> error() const {
        auto first = calls->first();
        return first.index() == 0 ? codesOf(std::get<0>(first)) : std::nullopt;
    }
    // Where Value is itself an optional, the result is nested: an empty outer one means the
    // operation failed, an empty inner one that it succeeded without a text.
    std::optional<Value> value() const {
        auto first = calls->first();
        if (first.index() == 1) return std::get<1>(first);
        return std::nullopt;
    }
    std::string describeFailure() const { return describe(error()); }
};

// Gives each test its own manager and gateway client, and turns the manager's callback operations
// into calls that return an Outcome. Most tests open a payment, ask for its services and then try
// the other operations on it.
class PaymentManagerTest : public SandboxSuite {
protected:
    void SetUp() override {
        SandboxSuite::SetUp();
        manager_->setApiHandler(std::make_shared<NetworkHandler>());
    }

    // The same text goes into the HMAC and into the call; signing one text and sending another
    // would break the signature.
    void open(const Merchant& merchant, const std::string& txnReq = transactionRequest()) {
        manager_->setCheckOutInfoWithApiKey(merchant.keyId, SandboxGateway::hmacFor(txnReq, merchant.secret), txnReq);
    }

    Outcome<std::shared_ptr<PaymentSchemeList>> requestServices() {
        Outcome<std::shared_ptr<PaymentSchemeList>> outcome;
        manager_->getPaymentServiceWithSuccess(outcome.success(), outcome.failure());
        outcome.answeredBeforeReturn = outcome.calls->count() > 0;
        return outcome;
    }

    // Opens a payment and waits for its service list.
    std::shared_ptr<PaymentSchemeList> openAnswered(const Merchant& merchant,
                                                    const std::string& txnReq = transactionRequest()) {
        open(merchant, txnReq);
        auto outcome = requestServices();
        // nullptr covers both no answer in time and a failed one, so tests that need the list as a
        // starting point stop on it with ASSERT_TRUE.
        if (!outcome.wait()) return nullptr;
        auto schemes = outcome.value();
        return schemes ? *schemes : nullptr;
    }

    // A scheme without a service type is passed over, and a type that is not in the list gives
    // nullptr. When a type occurs twice, the first one wins.
    std::shared_ptr<PaymentScheme> schemeOfType(const std::string& type) {
        for (const auto& scheme : *manager_->getPaymentScheme())
            if (scheme->serviceType() && scheme->serviceType()->name() == type) return scheme;
        return nullptr;
    }

    Outcome<std::optional<std::string>> requestQR(const std::shared_ptr<PaymentScheme>& scheme) {
        Outcome<std::optional<std::string>> outcome;
        manager_->makeQRPaymentWithPaymentType(scheme, outcome.success(), outcome.failure());
        outcome.answeredBeforeReturn = outcome.calls->count() > 0;
        return outcome;
    }

    Outcome<std::optional<std::string>> startDebit() {
        Outcome<std::optional<std::string>> outcome;
        manager_->makeDebitPayment(nullptr, outcome.success(), outcome.failure());
        outcome.answeredBeforeReturn = outcome.calls->count() > 0;
        return outcome;
    }

    Outcome<std::shared_ptr<Payment3DResponse>> submitCard(const std::shared_ptr<PaymentScheme>& scheme,
                                                           const std::optional<std::string>& enc) {
        Outcome<std::shared_ptr<Payment3DResponse>> outcome;
        // The name and e-mail are empty and the expiry is fixed at 07 of 2031, so tests vary just
        // the scheme and the encrypted card data. The whole-submission test compares the sent body
        // with these values.
        manager_->make3DSPayment(scheme, "", "07", "2031", "", enc, outcome.success(), outcome.failure());
        outcome.answeredBeforeReturn = outcome.calls->count() > 0;
        return outcome;
    }

    std::shared_ptr<PaymentManager> manager_ = std::make_shared<PaymentManager>();
};

TEST(PaymentManagerSharedInstanceTest, IsMadeOnceWithOneGatewayClientEvenWhenThreadsRace) {
    constexpr int kThreads = 16;
    // Holds the threads until all 16 have arrived. Started one by one, the first could have made
    // the instance before the others asked, and there would be no race to test.
    std::barrier start(kThreads);
    std::vector<std::shared_ptr<PaymentManager>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own element of a vector that is already full size, so no lock
            // is needed, and join() makes the writes visible to the checks.
            seen[i] = PaymentManager::sharedInstance();
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(seen[0]);
    ASSERT_TRUE(seen[0]->apiHandler());
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
        EXPECT_EQ(seen[i]->apiHandler(), seen[0]->apiHandler()) << "thread " << i;
    }
    EXPECT_EQ(PaymentManager::sharedInstance(), seen[0]);
}

// A request whose "merchantTxnRef" is arrays nested levels deep (the request itself adds two levels).
std::string nestedRequest(int levels) {
    // Two levels give {"msg":{"merchantTxnRef":[[]]}}, four deep with the two objects. The rows
    // below put the limit at 64 for the whole request: 62 + 2 is carried, 63 + 2 is refused.
    return R"({"msg":{"merchantTxnRef":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

ordered_json nestedReference(int levels) {
    ordered_json value = ordered_json::array();
    // Wraps from the inside out: one level is [], three levels wrap it twice into [[[]]]. The
    // explicit array() matters, as a brace list with one element may be taken for the element
    // itself.
    for (int i = 1; i < levels; ++i) value = ordered_json::array({std::move(value)});
    return value;
}

TEST_F(PaymentManagerTest, OpeningReadsTheMerchantsTransactionReference) {
    // One request text and what opening a payment with it gives. An empty reference with raises
    // false means valid text that carries none; where raises is true, the reference stays empty as
    // well.
    struct Row {
        const char* what;
        std::optional<std::string> txnReq;
        bool raises;
        std::optional<ordered_json> merchantTxnRef;
    } rows[] = {
        {"a text reference", R"({"msg":{"merchantTxnRef":"ORDER-7"}})", false, ordered_json("ORDER-7")},
        {"any JSON value is carried as it is", R"({"msg":{"merchantTxnRef":{"id":[1,2]}}})", false,
         ordered_json::parse(R"({"id":[1,2]})")},
        {"an empty object has none", "{}", false, std::nullopt},
        {"a msg without the reference has none", R"({"msg":{}})", false, std::nullopt},
        {"absent request text", std::nullopt, true, std::nullopt},
        {"not JSON", "{\"msg\":", true, std::nullopt},
        {"a top-level array", R"([{"msg":{"merchantTxnRef":"R"}}])", true, std::nullopt},
        {"a top-level text", R"("text")", true, std::nullopt},
        {"msg is a number", R"({"msg":5})", true, std::nullopt},
        {"msg is a text", R"({"msg":"R"})", true, std::nullopt},
        {"a reference 62 levels deep is carried", nestedRequest(62), false, nestedReference(62)},
        {"a reference one level too deep is refused", nestedRequest(63), true, std::nullopt},
        {"a reference 50,000 levels deep is refused", nestedRequest(50000), true, std::nullopt},
        {"objects nested 50,000 deep outside msg are refused", std::string(50000, '[') + std::string(50000, ']'),
         true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row's session, kept to show that the call replaces it even when it throws.
        // A refused request must not leave the older payment current, or later operations would
        // act on that one.
        auto before = manager_->sessionData();
        bool raised = false;
        try {
            // Another exception type is not caught below and would fail the test, however deep the
            // nesting of the request.
            manager_->setCheckOutInfoWithApiKey("key", "hmac", row.txnReq);
        } catch (const SessionSetupError& error) {
            raised = true;
            EXPECT_EQ(error.errorCode(), "8001");
        }
        EXPECT_EQ(raised, row.raises);
        auto session = manager_->sessionData();
        ASSERT_TRUE(session);
        EXPECT_NE(session, before) << "the new payment is current, raised or not";
        EXPECT_EQ(session->apiKey(), "key");
        EXPECT_EQ(session->hmac(), "hmac");
        EXPECT_EQ(session->txnReq(), row.txnReq);
        EXPECT_EQ(session->response(), nullptr);
        EXPECT_EQ(session->merchantTxnRef(), row.merchantTxnRef);
    }
}

TEST_F(PaymentManagerTest, EveryOperationBeforeTheServiceListAnswerFailsAtOnce) {
    // Capturing starts before the payment is opened, so the checks at the end cover the opening as
    // well as the refused operations.
    LogCapture logs;
    const std::string txnReq = transactionRequest();
    const std::string secret = "secret-of-the-test";
    manager_->setCheckOutInfoWithApiKey("a-key-identifier", secret, txnReq);
    // Built by hand, as there is no service list yet to take one from. It has the wallet's own
    // type, so the QR refusal below comes from the missing answer and not from a wrong scheme.
    auto scheme = std::make_shared<PaymentScheme>("QuarnPay", "SBX-QR-0001", "APS_SGD_QUARNPAY",
                                                  std::make_shared<ServiceType>("APS_SGD_QUARNPAY"));

    auto first = manager_->getPaymentScheme();
    auto second = manager_->getPaymentScheme();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->empty());
    EXPECT_NE(first, second) << "a new empty list on each call";
    EXPECT_TRUE(manager_->getCardPaymentScheme()->empty());

    // The operations share the ending 69004 and differ in the prefix: 2200 for debit, 2500 for QR
    // and 2300 for a card submission.
    auto debit = startDebit();
    ASSERT_TRUE(debit.answeredBeforeReturn);
    EXPECT_EQ(debit.describeFailure(), describe(Codes{"2200-69004", "1"}));
    auto qr = requestQR(scheme);
    ASSERT_TRUE(qr.answeredBeforeReturn);
    EXPECT_EQ(qr.describeFailure(), describe(Codes{"2500-69004", "1"}));
    auto card = submitCard(scheme, "RSA00");
    ASSERT_TRUE(card.answeredBeforeReturn);
    EXPECT_EQ(card.describeFailure(), describe(Codes{"2300-69004", "1"}));
    EXPECT_EQ(manager_->encryptCreditInfo(Cards::approved, "123", nullptr), std::nullopt);

    // Null means that the gateway received no such request: the operations refused before sending
    // anything.
    EXPECT_TRUE(gateway().lastReceived("getApsQrData").is_null());
    EXPECT_TRUE(gateway().lastReceived("panSubmit").is_null());
    EXPECT_FALSE(logs.mentions(secret));
    EXPECT_FALSE(logs.mentions("a-key-identifier"));
}

TEST_F(PaymentManagerTest, TheServiceListNeedsAnOpenedPaymentWithHmacAndRequestText) {
    struct Row {
        const char* what;
        bool open;
        std::optional<std::string> hmac;
        std::optional<std::string> txnReq;
        Codes error;
    } rows[] = {
        {"no payment opened yet", false, "h", "{}", {"2100-68001", "1"}},
        {"empty HMAC", true, "", "{}", {"2100-69004", "1"}},
        {"absent request text", true, "h", std::nullopt, {"2100-69004", "1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A payment opened in one row would still be current in the next, and the first row needs
        // a manager on which none was opened.
        manager_ = std::make_shared<PaymentManager>();
        manager_->setApiHandler(std::make_shared<NetworkHandler>());
        if (row.open) {
            // Absent request text makes the opening throw, but the payment becomes current all the
            // same. That is why the third row expects 2100-69004 and not the 2100-68001 of a
            // manager without a payment.
            try {
                manager_->setCheckOutInfoWithApiKey("k", row.hmac, row.txnReq);
            } catch (const SessionSetupError&) {
            }
        }
        auto outcome = requestServices();
        ASSERT_TRUE(outcome.answeredBeforeReturn);
        EXPECT_EQ(outcome.describeFailure(), describe(row.error));
        EXPECT_EQ(outcome.calls->count(), 1u);
    }
    // Looked at once for all rows: none of them got as far as the gateway.
    EXPECT_TRUE(gateway().lastReceived("TxnReqListener").is_null());
}

TEST_F(PaymentManagerTest, AFailedServiceListLeavesThePaymentWithoutAnswer) {
    struct Row {
        const char* scenario;
        Codes error;
    } rows[] = {{"status-500", {"2100-69022", "1"}}, {"missing-txnRand", {"2100-69005", "1"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scenario);
        open(SandboxGateway::scenario(row.scenario));
        auto outcome = requestServices();
        ASSERT_TRUE(outcome.wait());
        EXPECT_EQ(outcome.describeFailure(), describe(row.error));
        // The failure is reported off the main thread, so a caller that touches views from this
        // callback has to move there itself.
        EXPECT_FALSE(outcome.calls->anyOnMainThread());
        // With no response stored, the payment stays in the state it had before the request.
        EXPECT_EQ(manager_->sessionData()->response(), nullptr);
    }
}

TEST_F(PaymentManagerTest, EveryOperationAfterTheServiceListAnswerUsesIt) {
    auto schemes = openAnswered(SandboxGateway::merchant());
    ASSERT_TRUE(schemes);
    auto session = manager_->sessionData();
    auto answer = session->response();
    ASSERT_TRUE(answer);
    // Shared pointers compare by address, so these checks ask for the very same list object, not
    // an equal copy.
    EXPECT_EQ(schemes, answer->payments()) << "success gets the answer's own list";
    EXPECT_EQ(manager_->getPaymentScheme(), answer->payments());
    EXPECT_EQ(manager_->getPaymentScheme(), manager_->getPaymentScheme());
    // The card list is the whole list here, with the direct debit and wallet schemes in it;
    // callers must not take it as filtered.
    EXPECT_EQ(manager_->getCardPaymentScheme(), answer->payments());
    ASSERT_EQ(schemes->size(), 4u);

    auto debit = startDebit();
    ASSERT_TRUE(debit.answeredBeforeReturn);
    // The outer optional says that success was called, the inner one holds the text. Debit hands
    // back the answer's txnRand at once.
    EXPECT_EQ(debit.value(), std::optional<std::optional<std::string>>(answer->txnRand()));

    // The QR payload only for the wallet's scheme; the others fail at once.
    for (const char* type : {"CC", "CC_AMEX", "DD"}) {
        SCOPED_TRACE(type);
        auto refused = requestQR(schemeOfType(type));
        ASSERT_TRUE(refused.answeredBeforeReturn);
        EXPECT_EQ(refused.describeFailure(), describe(Codes{"2500-69004", "1"}));
    }
    // This has to come before the wallet's own request, which fills the same entry.
    EXPECT_TRUE(gateway().lastReceived("getApsQrData").is_null());
    auto qr = requestQR(schemeOfType("APS_SGD_QUARNPAY"));
    ASSERT_TRUE(qr.wait());
    EXPECT_FALSE(qr.answeredBeforeReturn);
    EXPECT_FALSE(qr.calls->anyOnMainThread());
    EXPECT_EQ(qr.value(), std::optional<std::optional<std::string>>("sandbox-qr:" + *answer->quarnTxnRef()));
    // The body is parsed before it is compared, so spacing and field order do not count.
    json qrSent = json::parse(gateway().lastReceived("getApsQrData").at("body").get<std::string>());
    EXPECT_EQ(qrSent.at("ss"), "1");
    EXPECT_EQ(qrSent.at("msg"), json({{"txnRand", *answer->txnRand()},
                                      {"quarnTxnRef", *answer->quarnTxnRef()},
                                      {"quarnMid", "SBX-QR-0001"},
                                      {"quarnMidIndicator", "I"},
                                      {"paymentMode", "QR"}}));
    // rfind with position 0 looks only at the start, which makes this a prefix check and leaves
    // the rest of the text open.
    EXPECT_EQ(qrSent.at("clientInfo").get<std::string>().rfind("manufacturer:apple,", 0), 0u);

    auto enc = manager_->encryptCreditInfo(Cards::approved, "123", nullptr);
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->size(), 3u + 512u);
    EXPECT_EQ(enc->rfind("RSA", 0), 0u);

    // A key the encryptor cannot use gives the empty text.
    session->setResponse(std::make_shared<ServiceResponse>("R", "T", "", "10001"));
    // The result is an empty text here but nullopt before the service-list answer, so testing for
    // nullopt alone does not catch an unusable key. The swapped response stays in the session, so
    // checks that need the real answer belong above.
    EXPECT_EQ(manager_->encryptCreditInfo(Cards::approved, "123", nullptr), "");
}

TEST_F(PaymentManagerTest, AWholeCardSubmissionReachesTheGatewayDecryptable) {
    LogCapture logs;
    const std::string txnReq = transactionRequest("ORDER-CARD-1");
    auto schemes = openAnswered(SandboxGateway::merchant(), txnReq);
    ASSERT_TRUE(schemes);
    // The three submissions belong to one payment, so each of them has to carry this answer's
    // txnRand.
    auto answer = manager_->sessionData()->response();

    // acs tells which kind of data a success carries: ACSData when true, the raw response bytes
    // when false. It plays no part in a row that expects an error.
    struct Row {
        const char* what;
        const char* cardNo;
        const char* cvv;
        std::optional<Codes> error;  // none: the answer below
        bool acs;
    } rows[] = {
        {"approved without 3-D Secure", Cards::approved, "123", std::nullopt, false},
        {"3-D Secure required", Cards::threeDSecure, "456", std::nullopt, true},
        {"declined: the gateway's own codes", Cards::declined, "789", Codes{"SBX-05", "2"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared for each row, so a submission that does not arrive shows up as null instead of
        // as the previous row's request.
        gateway().resetInspection();
        auto enc = manager_->encryptCreditInfo(row.cardNo, row.cvv, nullptr);
        ASSERT_TRUE(enc);
        auto outcome = submitCard(schemeOfType("CC"), enc);
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.answeredBeforeReturn);
        EXPECT_EQ(outcome.calls->count(), 1u);
        EXPECT_EQ(outcome.describeFailure(), describe(row.error));

        json received = gateway().lastReceived("panSubmit");
        ASSERT_FALSE(received.is_null());
        // The gateway reports the card number and CVV it got by decrypting enc, so this tests the
        // encryption from end to end and not just the shape of its text.
        EXPECT_TRUE(received.value("decrypted", false));
        EXPECT_EQ(received.value("cardNo", ""), row.cardNo);
        EXPECT_EQ(received.value("cvv", ""), row.cvv);
        json sent = json::parse(received.at("body").get<std::string>());
        // Whole objects are compared, so an extra field fails as well as a missing one. clientInfo
        // is copied from the request itself: it has to be there, but its content is not checked
        // here.
        EXPECT_EQ(sent, json({{"txnRand", *answer->txnRand()},
                              {"name", ""},
                              {"expiryMonth", "07"},
                              {"expiryYear", "2031"},
                              {"consumerEmail", ""},
                              {"enc", *enc},
                              {"merchantTxnRef", "ORDER-CARD-1"},
                              {"quarnMid", "SBX-CC-0001"},
                              {"paymentMode", "CC"},
                              {"clientInfo", sent.value("clientInfo", "")}}));

        // A declined card has no success value, and dereferencing the empty optional below would
        // be undefined behaviour.
        if (row.error) continue;
        auto response = *outcome.value();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->acs(), row.acs);
        if (row.acs) {
            // std::get throws if the data holds the other kind, so the acs flag and the type of
            // the data have to agree.
            auto acs = std::get<std::shared_ptr<ACSData>>(response->data());
            ASSERT_TRUE(acs);
            EXPECT_EQ(acs->md(), answer->txnRand());
            EXPECT_TRUE(acs->pareq() && acs->termUrl() && acs->acsUrl());
        } else {
            // The HMAC is computed over these exact bytes. A response that parsed the body and
            // wrote it out again could change spacing or order and no longer match.
            const Bytes& body = std::get<Bytes>(response->data());
            EXPECT_EQ(response->hmac(),
                      SandboxGateway::hmacFor(std::string(body.begin(), body.end()), SandboxGateway::merchant().secret));
            EXPECT_EQ(response->keyId(), SandboxGateway::merchant().keyId);
        }
    }
    // The card number and the reference must stay out of the logs. The two contains checks that
    // follow show that the capture did hear the manager; without them, an empty capture would
    // pass.
    EXPECT_FALSE(logs.mentions(Cards::approved));
    EXPECT_FALSE(logs.mentions("ORDER-CARD-1"));
    EXPECT_TRUE(logs.contains("[PaymentManager] Set check out info"));
    EXPECT_TRUE(logs.contains("[PaymentManager] Get service list"));
}

TEST_F(PaymentManagerTest, ACardSubmissionIsSentForWhateverSchemeItIsGiven) {
    ASSERT_TRUE(openAnswered(SandboxGateway::merchant()));
    auto enc = manager_->encryptCreditInfo(Cards::approved, "123", nullptr);
    // The scheme is direct debit but the data is a card's. Unlike the QR operation, this one does
    // not refuse on the scheme's type, so picking a card scheme is up to the caller.
    auto outcome = submitCard(schemeOfType("DD"), enc);
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.describeFailure(), "no error");
    json sent = json::parse(gateway().lastReceived("panSubmit").at("body").get<std::string>());
    EXPECT_EQ(sent.at("quarnMid"), "SBX-DD-0001");
}

TEST_F(PaymentManagerTest, TheLateAnswerOfAnOlderPaymentIsDropped) {
    // Payment A's service list is held by the gateway; payment B is opened meanwhile.
    open(SandboxGateway::scenario("delay-2"));
    // Keeps the older session itself, so it can still be examined after the manager has moved on
    // to the newer one.
    auto older = manager_->sessionData();
    auto late = requestServices();

    // Variant 1: B has not asked yet when A's answer comes.
    open(SandboxGateway::merchant());
    auto newer = manager_->sessionData();
    ASSERT_TRUE(late.wait());
    // The older caller is not left without an answer: it hears the same code as a request on a
    // manager with no payment open.
    EXPECT_EQ(late.describeFailure(), describe(Codes{"2100-68001", "1"}));
    EXPECT_EQ(late.calls->count(), 1u);
    EXPECT_EQ(newer->response(), nullptr) << "the older answer must not become the newer payment's";
    EXPECT_EQ(older->response(), nullptr) << "the dropped answer is kept nowhere";
    EXPECT_EQ(manager_->sessionData(), newer);
    EXPECT_TRUE(manager_->getPaymentScheme()->empty());

    // Variant 2: B's own answer arrives first; A's late one changes nothing of it.
    open(SandboxGateway::scenario("delay-2"));
    // Asked before the next open(), so this request belongs to the older payment although its
    // answer comes last.
    auto secondLate = requestServices();
    open(SandboxGateway::cardMerchant());
    auto current = requestServices();
    ASSERT_TRUE(current.wait());
    ASSERT_TRUE(current.value());
    // Saved before the late answer is waited for, so the comparison by address below shows that
    // the newer payment's answer was not replaced.
    auto ownAnswer = manager_->sessionData()->response();
    ASSERT_TRUE(ownAnswer);
    ASSERT_TRUE(secondLate.wait());
    EXPECT_EQ(secondLate.describeFailure(), describe(Codes{"2100-68001", "1"}));
    EXPECT_EQ(manager_->sessionData()->response(), ownAnswer);
    EXPECT_EQ(manager_->getPaymentScheme()->size(), 1u) << "still the card merchant's one scheme";
}

}  // namespace
}  // namespace obrix::test
