/*
 * Checks how MessageHandler turns an answer body or a wallet return code into a single callback
 * carrying a result or an error. For the three body parsers, text becomes optional bytes in
 * bodyOf, parseWith runs the parser and records the callback in an Outcome, and expectErrorRows
 * drives the tables of failures. Many tests keep a LogCapture alive while parsing, to show that
 * answer values stay out of the log. Wallet codes go to handleQRCode directly, whose callback
 * takes its arguments in the opposite order and is not called for an unknown code. The last tests
 * use callbacks that throw or are empty.
 */
#include "Model/Handler/MessageHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace obrix {
namespace {

using test::LogCapture;

// Keeps a missing body apart from an empty one: nullopt stays nullopt, while "" becomes bytes that
// are present. The failure tables have a row for each.
std::optional<Bytes> bodyOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return bytesFromString(*text);
}

// Both members are plain strings, so an error compared with them must carry both codes; an absent
// code does not equal even an empty text.
struct Codes {
    std::string responseCode;
    std::string actionCode;
};

void expectError(const std::shared_ptr<QUARNError>& error, const Codes& expected) {
    // A failed ASSERT leaves only this helper. It prevents the null dereference below, but the
    // calling test carries on with its next check.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->responseCode(), expected.responseCode);
    EXPECT_EQ(error->actionCode(), expected.actionCode);
}

// Every log line of the parsers is a display-name line; answer values never appear.
void expectOnlySchemeNameLines(const LogCapture& log) {
    // An empty log passes as well, so a test that depends on a line being written has to check the
    // lines itself.
    for (const auto& [level, message] : log.lines()) {
        EXPECT_EQ(level, 2) << message;
        // Whole messages are compared, so a line with anything added to the display name, such as
        // an id, fails.
        EXPECT_TRUE(message == "[apiHandler] Scheme Name : Credit Card" ||
                    message == "[apiHandler] Scheme Name : Amex" ||
                    message == "[apiHandler] Scheme Name : Direct Debit" ||
                    message == "[apiHandler] Scheme Name : QuarnPay")
            << message;
    }
}

// What one parser call handed to its callback, and how often it called.
template <typename Result>
struct Outcome {
    int calls = 0;
    std::shared_ptr<QUARNError> error;
    // Value-initialised, so it is null or nullopt until the callback delivers something.
    Result result{};
    // For the QR payload this asks whether the optional holds a text, so an empty payload still
    // counts as a result.
    bool hasResult() const { return static_cast<bool>(result); }
};

// Result has to be named by the caller, since only the parser's type can be deduced. The lambda
// holds a reference to the local outcome, so this works only for parsers that call back before
// they return.
template <typename Result, typename Parser>
Outcome<Result> parseWith(Parser parser, const std::optional<std::string>& body) {
    Outcome<Result> outcome;
    // The body parsers pass the error first and the result second. A second call would overwrite
    // what the first one delivered, which is why the calls are counted.
    parser(bodyOf(body), [&](std::shared_ptr<QUARNError> error, Result result) {
        ++outcome.calls;
        outcome.error = std::move(error);
        outcome.result = std::move(result);
    });
    return outcome;
}

// These wrappers fix the result type that belongs to each parser and give the three a common
// shape, so that expectErrorRows can take any of them as its parse argument.
auto parseServiceList(const std::optional<std::string>& body) {
    return parseWith<std::shared_ptr<ServiceResponse>>(MessageHandler::parseApiServiceResponse, body);
}
auto parseQRData(const std::optional<std::string>& body) {
    return parseWith<std::optional<std::string>>(MessageHandler::parseApiQRDataResponse, body);
}
auto parseCardAnswer(const std::optional<std::string>& body) {
    return parseWith<std::shared_ptr<Payment3DResponse>>(MessageHandler::parse3DSResponse, body);
}

// A body that each parser must turn into the given error, calling back once without a result.
struct ErrorRow {
    const char* shows;
    std::optional<std::string> body;
    Codes codes;
};

template <typename Parse>
void expectErrorRows(const std::vector<ErrorRow>& rows, Parse parse) {
    for (const auto& row : rows) {
        // Names the row in a failure message. It matters because the ASSERT below ends the whole
        // loop, leaving later rows unrun.
        SCOPED_TRACE(row.shows);
        LogCapture log;
        auto outcome = parse(row.body);
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.hasResult());
        expectError(outcome.error, row.codes);
        // The log need not be empty on failure: a service list can log display names for the items
        // read before the bad one.
        expectOnlySchemeNameLines(log);
    }
}

// Members only, without braces, so that tests can splice them into a msg object or put them in the
// wrong place. The values are distinctive enough to be searched for in the log.
const std::string keyMembers =
    R"("txnRand": "rand-5521", "quarnTxnRef": "ref-7734", "rsaModulus": "mod-A1B2", "rsaExponent": "exp-0101")";

// The list is pasted in as raw JSON, which lets a row supply the wrong kind of value, such as null
// or {}. A JSON text therefore has to bring its own quotes.
std::string serviceList(const std::string& list) {
    return R"({"msg": {)" + keyMembers + R"(, "paymtSvcInfoList": )" + list + "}}";
}

// ---- service list ----

TEST(MessageHandlerServiceList, KeyMembersOnlyGiveAnAnswerWithNoSchemes) {
    LogCapture log;
    auto outcome = parseServiceList(R"({"msg": {"txnRand": "T", "quarnTxnRef": "R", "rsaModulus": "M", "rsaExponent": "E"}})");
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, nullptr);
    ASSERT_NE(outcome.result, nullptr);
    EXPECT_EQ(outcome.result->txnRand(), "T");
    EXPECT_EQ(outcome.result->quarnTxnRef(), "R");
    EXPECT_EQ(outcome.result->rsaModulus(), "M");
    EXPECT_EQ(outcome.result->rsaExponent(), "E");
    // Without paymtSvcInfoList the payments list still exists and is empty, so it is the emptiness
    // and not a null pointer that means no schemes.
    ASSERT_NE(outcome.result->payments(), nullptr);
    EXPECT_TRUE(outcome.result->payments()->empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(MessageHandlerServiceList, FirstItemPerDisplayNameWinsAndEveryOfferedItemIsLogged) {
    LogCapture log;
    // Six items leave three payments. CC_VISA and CC_MASTER both come out as "Credit Card", so the
    // second is dropped; APS_SGD_ALIPAY and XYZ have no display name and are not offered. The rest
    // keep the order of the answer.
    auto outcome = parseServiceList(serviceList(R"([
        {"quarnMid": "mid-visa-11", "paymtSvcId": "CC_VISA"},
        {"quarnMid": "mid-master-22", "paymtSvcId": "CC_MASTER"},
        {"quarnMid": "mid-amex-33", "paymtSvcId": "CC_AMEX"},
        {"quarnMid": "mid-dd-44", "paymtSvcId": "DD_X"},
        {"quarnMid": "mid-alipay-55", "paymtSvcId": "APS_SGD_ALIPAY"},
        {"quarnMid": "mid-xyz-66", "paymtSvcId": "XYZ"}])"));
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, nullptr);
    ASSERT_NE(outcome.result, nullptr);
    const auto& payments = *outcome.result->payments();
    // Has to stop the test on a mismatch, because the loop below indexes the three expected
    // entries by the payment's position.
    ASSERT_EQ(payments.size(), 3u);

    struct Expected {
        std::string name, quarnMid, paymtSvcId, type;
    };
    const Expected expected[] = {
        {"Credit Card", "mid-visa-11", "CC_VISA", "CC"},
        {"Amex", "mid-amex-33", "CC_AMEX", "CC_AMEX"},
        {"Direct Debit", "mid-dd-44", "DD_X", "DD"},
    };
    for (std::size_t i = 0; i < payments.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(payments[i]->name(), expected[i].name);
        EXPECT_EQ(payments[i]->quarnMid(), expected[i].quarnMid);
        EXPECT_EQ(payments[i]->paymtSvcId(), expected[i].paymtSvcId);
        ASSERT_NE(payments[i]->serviceType(), nullptr);
        EXPECT_EQ(payments[i]->serviceType()->name(), expected[i].type);
    }

    // Four lines for three payments: mid-master-22 is logged as "Credit Card" although it is then
    // dropped as a duplicate. Items without a display name leave no line.
    const std::vector<std::pair<std::int32_t, std::string>> lines = {
        {2, "[apiHandler] Scheme Name : Credit Card"},
        {2, "[apiHandler] Scheme Name : Credit Card"},
        {2, "[apiHandler] Scheme Name : Amex"},
        {2, "[apiHandler] Scheme Name : Direct Debit"},
    };
    EXPECT_EQ(log.lines(), lines);
    // "mid-" stands for all six quarnMid values at once, since each begins with it.
    for (const char* value : {"rand-5521", "ref-7734", "mod-A1B2", "exp-0101", "mid-", "CC_VISA", "DD_X", "XYZ"})
        EXPECT_FALSE(log.mentions(value)) << value;
}

TEST(MessageHandlerServiceList, ItemsAreTakenAsTheAnswerGivesThem) {
    struct Row {
        const char* shows;
        std::string list;
        std::vector<std::string> names;
        // Optional, to tell an item without quarnMid from one whose quarnMid is empty. It needs as
        // many entries as names, because only the length of names is checked before both are
        // indexed.
        std::vector<std::optional<std::string>> quarnMids;
    };
    // The display name decides first. APS_SGD_PAYLAH has none, so its item is passed over and the
    // number in quarnMid does no harm, while the same mistake in an offered item fails the whole
    // answer. Likewise a missing paymtSvcId merely skips the item, but one of the wrong kind is a
    // failure.
    const Row rows[] = {
        {"an empty list", "[]", {}, {}},
        {"an item without quarnMid is offered without one", R"([{"paymtSvcId": "APS_SGD_QUARNPAY"}])",
         {"QuarnPay"}, {std::nullopt}},
        {"an item without paymtSvcId is not offered", R"([{"quarnMid": "m"}])", {}, {}},
        {"a skipped item's quarnMid is not read", R"([{"quarnMid": 7, "paymtSvcId": "APS_SGD_PAYLAH"}])", {}, {}},
        {"other members are ignored", R"([{"quarnMid": "m1", "paymtSvcId": "CC", "status": "failed", "x": [1]}])",
         {"Credit Card"}, {"m1"}},
        {"a later duplicate does not replace the first",
         R"([{"quarnMid": "first", "paymtSvcId": "DD"}, {"quarnMid": "second", "paymtSvcId": "DD_OTHER"}])",
         {"Direct Debit"}, {"first"}},
        {"an empty quarnMid is kept", R"([{"quarnMid": "", "paymtSvcId": "CC_AMEX_SGD"}])", {"Amex"}, {""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        LogCapture log;
        auto outcome = parseServiceList(serviceList(row.list));
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, nullptr);
        ASSERT_NE(outcome.result, nullptr);
        const auto& payments = *outcome.result->payments();
        ASSERT_EQ(payments.size(), row.names.size());
        for (std::size_t i = 0; i < payments.size(); ++i) {
            EXPECT_EQ(payments[i]->name(), row.names[i]);
            EXPECT_EQ(payments[i]->quarnMid(), row.quarnMids[i]);
        }
        expectOnlySchemeNameLines(log);
    }
}

TEST(MessageHandlerServiceList, StatusMembersAreNotExamined) {
    // A quarnTxnStatus of "1" makes a card answer fail, but here it has no effect: the key members
    // alone decide whether the service list is accepted.
    auto outcome = parseServiceList(
        R"({"respCode": "99", "msg": {"quarnTxnStatus": "1", "stageRespCode": "S", )" + keyMembers + "}}");
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, nullptr);
    ASSERT_NE(outcome.result, nullptr);
    EXPECT_EQ(outcome.result->quarnTxnRef(), "ref-7734");
}

TEST(MessageHandlerServiceList, EveryFailureIsTheUnreadableAnswer) {
    // One error serves for all failures here, including missing members. Its action is "1", where
    // the QR and card parsers give "2" for an unreadable answer.
    const Codes unreadable{"2100-69005", "1"};
    // Most rows break one thing in an otherwise good answer, so the cause is clear; each key
    // member is left out in turn to show that it is required. The last row puts 63 arrays inside
    // msg inside the top-level object, 65 levels in all, and is refused although nothing reads x.
    // Without a depth limit, the 100,000-level row could exhaust the stack of a recursive reader.
    expectErrorRows({
        {"no body", std::nullopt, unreadable},
        {"an empty body", "", unreadable},
        {"not JSON", "<html>busy</html>", unreadable},
        {"trailing text after the JSON", R"({"msg": {)" + keyMembers + "}} x", unreadable},
        {"a top-level text", R"("msg")", unreadable},
        {"a top-level number", "42", unreadable},
        {"a top-level null", "null", unreadable},
        {"a top-level array", "[" + serviceList("[]") + "]", unreadable},
        {"no msg", "{" + keyMembers + "}", unreadable},
        {"msg is an array", R"({"msg": [)" + std::string("{") + keyMembers + "}]}", unreadable},
        {"msg is a text", R"({"msg": "x"})", unreadable},
        {"msg is null", R"({"msg": null})", unreadable},
        {"no txnRand", R"({"msg": {"quarnTxnRef": "R", "rsaModulus": "M", "rsaExponent": "E"}})", unreadable},
        {"no quarnTxnRef", R"({"msg": {"txnRand": "T", "rsaModulus": "M", "rsaExponent": "E"}})", unreadable},
        {"no rsaModulus", R"({"msg": {"txnRand": "T", "quarnTxnRef": "R", "rsaExponent": "E"}})", unreadable},
        {"no rsaExponent", R"({"msg": {"txnRand": "T", "quarnTxnRef": "R", "rsaModulus": "M"}})", unreadable},
        {"txnRand is a number",
         R"({"msg": {"txnRand": 5, "quarnTxnRef": "R", "rsaModulus": "M", "rsaExponent": "E"}})", unreadable},
        {"rsaExponent is null",
         R"({"msg": {"txnRand": "T", "quarnTxnRef": "R", "rsaModulus": "M", "rsaExponent": null}})", unreadable},
        {"an item is a text", serviceList(R"([{"quarnMid": "m", "paymtSvcId": "CC"}, "CC"])"), unreadable},
        {"an item is null", serviceList("[null]"), unreadable},
        {"an item is an array", serviceList(R"([["CC"]])"), unreadable},
        {"the list is an object", serviceList(R"({"quarnMid": "m", "paymtSvcId": "CC"})"), unreadable},
        {"the list is an empty object", serviceList("{}"), unreadable},
        {"the list is a text", serviceList(R"("CC")"), unreadable},
        {"the list is null", serviceList("null"), unreadable},
        {"paymtSvcId is a number", serviceList(R"([{"quarnMid": "m", "paymtSvcId": 1}])"), unreadable},
        {"an offered item's quarnMid is a number", serviceList(R"([{"quarnMid": 1, "paymtSvcId": "CC"}])"),
         unreadable},
        {"invalid UTF-8 in a text", std::string(R"({"msg": {"txnRand": ")") + "\xff\xfe" + R"("}})", unreadable},
        {"an unread member nested 100,000 deep",
         R"({"msg": {)" + keyMembers + R"(, "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}}",
         unreadable},
        {"an unread member one level too deep",
         R"({"msg": {)" + keyMembers + R"(, "x": )" + std::string(63, '[') + std::string(63, ']') + "}}",
         unreadable},
    }, parseServiceList);
}

TEST(MessageHandlerServiceList, AnUnreadableItemAfterOfferedOnesFailsTheWholeAnswer) {
    LogCapture log;
    // The first item is good and the second is a bare number. No partial list is handed over: the
    // result is null and only the error arrives.
    auto outcome = parseServiceList(serviceList(R"([{"quarnMid": "m", "paymtSvcId": "CC"}, 3])"));
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result, nullptr);
    expectError(outcome.error, {"2100-69005", "1"});
    // The good item's line is already written when the bad one is met, so a log line does not
    // prove that the answer was accepted.
    EXPECT_EQ(log.lines().size(), 1u);
}

// ---- display names ----

TEST(MessageHandlerFilterServiceType, DisplayNamePerServiceType) {
    struct Row {
        std::string type;
        std::string name;
    };
    // Names are matched whole and with their case: "CC" has a display name, while "CC_SGD" and
    // "cc" do not. An empty text means the type is not offered.
    const Row rows[] = {
        {"CC", "Credit Card"},   {"CC_AMEX", "Amex"},  {"CC_SGD", ""},         {"CC_SGD_AMEX", ""},
        {"DD", "Direct Debit"},  {"APS_SGD_QUARNPAY", "QuarnPay"}, {"APS_SGD_ALIPAY", ""},
        {"APS_SGD_PAYLAH", ""},  {"INVALID", ""},      {"cc", ""},             {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        auto type = std::make_shared<ServiceType>(std::nullopt);
        // The name is set directly, so the lookup is tested apart from the step that derives a
        // type from paymtSvcId.
        type->setName(row.type);
        EXPECT_EQ(MessageHandler::filterServiceType(type), row.name);
    }
    // A null type gives the same empty text as a type without a display name, so callers can treat
    // both as not offered.
    EXPECT_EQ(MessageHandler::filterServiceType(nullptr), "");
}

// ---- QR payload ----

TEST(MessageHandlerQRData, PayloadIsHandedOnUnchanged) {
    struct Row {
        const char* shows;
        std::string body;
        std::string qrData;
    };
    const Row rows[] = {
        {"a payload", R"({"msg": {"qrData": "Q"}})", "Q"},
        {"an empty payload", R"({"msg": {"qrData": ""}})", ""},
        {"escapes and other members",
         R"({"status": "failed", "msg": {"qrData": "00020101\u00e9 \"x\"", "respCode": 9}})",
         "00020101\xc3\xa9 \"x\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        LogCapture log;
        auto outcome = parseQRData(row.body);
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, nullptr);
        // Compares an optional with a text, so an absent payload fails even in the row that
        // expects an empty one.
        EXPECT_EQ(outcome.result, row.qrData);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(MessageHandlerQRData, Failures) {
    // A readable answer that lacks the payload gets its own error and action "1"; anything of the
    // wrong kind is unreadable with action "2". So a missing msg gives 9061, but a msg that is
    // null gives 9005.
    const Codes noData{"2500-69061", "1"};
    const Codes unreadable{"2500-69005", "2"};
    expectErrorRows({
        {"msg without qrData", R"({"msg": {}})", noData},
        {"no msg", "{}", noData},
        {"qrData at the top level does not count", R"({"qrData": "Q"})", noData},
        {"no body", std::nullopt, unreadable},
        {"an empty body", "", unreadable},
        {"not JSON", "qrData=Q", unreadable},
        {"a top-level text", R"("Q")", unreadable},
        {"a top-level array", R"([{"msg": {"qrData": "Q"}}])", unreadable},
        {"msg is an array", R"({"msg": [{"qrData": "Q"}]})", unreadable},
        {"msg is null", R"({"msg": null})", unreadable},
        {"qrData is a number", R"({"msg": {"qrData": 12}})", unreadable},
        {"qrData is null", R"({"msg": {"qrData": null}})", unreadable},
        {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'), unreadable},
    }, parseQRData);
}

// ---- card answer ----

TEST(MessageHandlerCardAnswer, AcsUrlAsksForThreeDSecure) {
    LogCapture log;
    // The body carries an hmac, yet the result's hmac stays absent: it is not filled from the
    // answer.
    auto outcome = parseCardAnswer(R"({"acsUrl": "A", "pareq": "P", "termUrl": "T", "md": "D", "hmac": "h"})");
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, nullptr);
    ASSERT_NE(outcome.result, nullptr);
    EXPECT_TRUE(outcome.result->acs());
    EXPECT_EQ(outcome.result->hmac(), std::nullopt);
    EXPECT_EQ(outcome.result->keyId(), std::nullopt);
    // The data is a variant, and acs() tells which alternative it holds. Both checks are needed:
    // get_if returns null for the other alternative, and the shared pointer inside could itself be
    // null.
    const auto* acs = std::get_if<std::shared_ptr<ACSData>>(&outcome.result->data());
    ASSERT_NE(acs, nullptr);
    ASSERT_NE(*acs, nullptr);
    EXPECT_EQ((*acs)->acsUrl(), "A");
    EXPECT_EQ((*acs)->pareq(), "P");
    EXPECT_EQ((*acs)->termUrl(), "T");
    EXPECT_EQ((*acs)->md(), "D");
    EXPECT_TRUE(log.lines().empty());
}

TEST(MessageHandlerCardAnswer, WithoutThreeDSecureTheBodyItselfIsTheData) {
    struct Row {
        const char* shows;
        std::string body;
    };
    const Row rows[] = {
        {"an empty object: no msg counts as success", "{}"},
        {"status \"0\"", R"({"msg": {"quarnTxnStatus": "0"}})"},
        {"spacing and member order are kept", " {\n  \"msg\" : {\"txnRes\": \"r\", \"quarnTxnStatus\" : \"0\"}\t}\r\n"},
        {"msg without a status", R"({"msg": {"stageRespCode": "S", "actionCode": "A"}})"},
        {"acsUrl inside msg does not count",
         R"({"msg": {"acsUrl": "A", "pareq": "P", "termUrl": "T", "md": "D"}})"},
        {"pareq and friends without acsUrl do not count", R"({"pareq": "P", "termUrl": "T", "md": "D"})"},
        {"escaped text stays escaped", R"({"msg": {"quarnTxnStatus": "\u0030", "note": "caf\u00e9"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        LogCapture log;
        auto outcome = parseCardAnswer(row.body);
        ASSERT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, nullptr);
        ASSERT_NE(outcome.result, nullptr);
        EXPECT_FALSE(outcome.result->acs());
        EXPECT_EQ(outcome.result->hmac(), std::nullopt);
        EXPECT_EQ(outcome.result->keyId(), std::nullopt);
        const auto* data = std::get_if<Bytes>(&outcome.result->data());
        ASSERT_NE(data, nullptr);
        // Compared with the raw input, so parsing the body and writing it out again would fail on
        // the row with unusual spacing.
        EXPECT_EQ(*data, bytesFromString(row.body));
        EXPECT_TRUE(log.lines().empty());
    }
}

// The gateway's own codes pass through unchanged; everything else is one of the handler's errors.
TEST(MessageHandlerCardAnswer, Failures) {
    // The stage tells the cases apart: 2300 for an answer that cannot be read or lacks an ACS
    // member, 2400 for a failed payment without usable gateway codes.
    const Codes unreadable{"2300-69005", "2"};
    const Codes incompleteAcs{"2300-69042", "2"};
    const Codes noGatewayCodes{"2400-69046", "2"};
    // The status is compared as text, so "00" and "" are failures. Both gateway codes must be
    // present to pass through; with just one, that one is dropped and 2400-69046 is given instead.
    // Empty codes count as present. A member of the wrong kind is not treated as absent: a null
    // acsUrl makes the answer unreadable instead of falling back to the status.
    expectErrorRows({
        {"status \"1\" with both codes", R"({"msg": {"quarnTxnStatus": "1", "stageRespCode": "S", "actionCode": "A"}})",
         {"S", "A"}},
        {"status \"00\" is not \"0\"",
         R"({"msg": {"quarnTxnStatus": "00", "stageRespCode": "2300-10051", "actionCode": "2"}})",
         {"2300-10051", "2"}},
        {"empty codes are kept", R"({"msg": {"quarnTxnStatus": "", "stageRespCode": "", "actionCode": ""}})", {"", ""}},
        {"no md", R"({"acsUrl": "A", "pareq": "P", "termUrl": "T"})", incompleteAcs},
        {"no pareq", R"({"acsUrl": "A", "termUrl": "T", "md": "D"})", incompleteAcs},
        {"no termUrl", R"({"acsUrl": "A", "pareq": "P", "md": "D"})", incompleteAcs},
        {"pareq only inside msg", R"({"acsUrl": "A", "termUrl": "T", "md": "D", "msg": {"pareq": "P"}})",
         incompleteAcs},
        {"no actionCode", R"({"msg": {"quarnTxnStatus": "1", "stageRespCode": "S"}})", noGatewayCodes},
        {"no stageRespCode", R"({"msg": {"quarnTxnStatus": "1", "actionCode": "A"}})", noGatewayCodes},
        {"neither code", R"({"msg": {"quarnTxnStatus": "9"}})", noGatewayCodes},
        {"status is the number 0", R"({"msg": {"quarnTxnStatus": 0}})", unreadable},
        {"status is null", R"({"msg": {"quarnTxnStatus": null}})", unreadable},
        {"status is true", R"({"msg": {"quarnTxnStatus": true}})", unreadable},
        {"a gateway code is a number", R"({"msg": {"quarnTxnStatus": "1", "stageRespCode": "S", "actionCode": 2}})",
         unreadable},
        {"an ACS member is a number", R"({"acsUrl": "A", "pareq": "P", "termUrl": "T", "md": 4})", unreadable},
        {"acsUrl is null", R"({"acsUrl": null, "pareq": "P", "termUrl": "T", "md": "D"})", unreadable},
        {"msg is an array", R"({"msg": [{"quarnTxnStatus": "0"}]})", unreadable},
        {"msg is a text", R"({"msg": "0"})", unreadable},
        {"msg is null", R"({"msg": null})", unreadable},
        {"a top-level array", "[]", unreadable},
        {"a top-level text", R"("acsUrl")", unreadable},
        {"no body", std::nullopt, unreadable},
        {"an empty body", "", unreadable},
        {"not JSON", "{'acsUrl': 'A'}", unreadable},
        {"truncated JSON", R"({"msg": {"quarnTxnStatus": "0")", unreadable},
        {"nested 100,000 deep", R"({"msg": {"quarnTxnStatus": "0", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}}",
         unreadable},
    }, parseCardAnswer);
}

// ---- wallet return codes ----

TEST(MessageHandlerWalletCode, EveryCodeOfTheTable) {
    struct Row {
        std::string code;
        std::optional<Codes> error;  // none: the success result
    };
    // 1004 is the only success, and it has no error entry, so the numbering shifts after it: 1003
    // gives 9074 and 1005 gives 9075. 1008 is the one code here with stage 5100 instead of 2500.
    const Row rows[] = {
        {"1001", Codes{"2500-69072", "3"}}, {"1002", Codes{"2500-69073", "1"}}, {"1003", Codes{"2500-69074", "3"}},
        {"1004", std::nullopt},             {"1005", Codes{"2500-69075", "3"}}, {"1006", Codes{"2500-69076", "2"}},
        {"1007", Codes{"2500-69077", "2"}}, {"1008", Codes{"5100-69078", "0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        LogCapture log;
        int calls = 0;
        std::shared_ptr<NonDebitCreditResponse> result;
        std::shared_ptr<QUARNError> error;
        // The result comes first and the error second, the reverse of the body parsers. Mixing up
        // the two orders is easy with auto parameters.
        MessageHandler::handleQRCode(row.code, [&](auto r, auto e) {
            ++calls;
            result = r;
            error = e;
        });
        // Stops the row before the pointers are read, since without a call both would still be
        // null.
        ASSERT_EQ(calls, 1);
        if (row.error) {
            EXPECT_EQ(result, nullptr);
            expectError(error, *row.error);
        } else {
            EXPECT_EQ(error, nullptr);
            ASSERT_NE(result, nullptr);
            // The success result is not built from an answer body; its status is this fixed text.
            EXPECT_EQ(result->txn_Status(), "00000");
        }
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(MessageHandlerWalletCode, OtherCodesCallNothing) {
    // The code has to match character for character. A reader that trimmed blanks or converted to
    // a number would take " 1004", "01004" or "+1004" for 1004; the last entry writes the same
    // number in non-ASCII digits.
    const std::optional<std::string> codes[] = {
        std::nullopt, "", "1009", "1000", " 1004", "1004 ", "01004", "1004\n", "+1004", "1,004", "۱۰۰۴",
    };
    for (const auto& code : codes) {
        SCOPED_TRACE(code.value_or("(absent)"));
        int calls = 0;
        MessageHandler::handleQRCode(code, [&](auto, auto) { ++calls; });
        // An unknown code gives neither a result nor an error, so a caller that waits for the
        // callback gets no signal.
        EXPECT_EQ(calls, 0);
    }
}

// ---- the callback is outside the reading ----

struct FromCallback {};

TEST(MessageHandlerCallback, AnExceptionFromTheCallbackReachesTheCallerAfterOneCall) {
    struct Row {
        const char* shows;
        // The counter is passed by reference so that the count survives the exception that ends
        // the run.
        std::function<void(int&)> run;
    };
    // Captured by reference in the first row, so it has to be declared before the rows and outlive
    // them.
    const std::string serviceOk = serviceList(R"([{"quarnMid": "m", "paymtSvcId": "CC"}])");
    // The rows cover success and failure paths, because each may reach the callback from a
    // different place. If a parser called it inside its own try block, the exception could be
    // taken for a reading failure and reported through a second call, making the count 2.
    const Row rows[] = {
        {"service list, success",
         [&](int& calls) {
             MessageHandler::parseApiServiceResponse(bytesFromString(serviceOk), [&](auto, auto) {
                 ++calls;
                 throw FromCallback{};
             });
         }},
        {"service list, failure",
         [](int& calls) {
             MessageHandler::parseApiServiceResponse(bytesFromString("{}"), [&](auto, auto) {
                 ++calls;
                 throw std::runtime_error("from callback");
             });
         }},
        {"QR payload, success",
         [](int& calls) {
             MessageHandler::parseApiQRDataResponse(bytesFromString(R"({"msg": {"qrData": "Q"}})"), [&](auto, auto) {
                 ++calls;
                 throw std::runtime_error("from callback");
             });
         }},
        {"QR payload, failure",
         [](int& calls) {
             MessageHandler::parseApiQRDataResponse(std::nullopt, [&](auto, auto) {
                 ++calls;
                 throw FromCallback{};
             });
         }},
        {"card answer, success",
         [](int& calls) {
             MessageHandler::parse3DSResponse(bytesFromString("{}"), [&](auto, auto) {
                 ++calls;
                 throw std::runtime_error("from callback");
             });
         }},
        {"card answer, gateway codes",
         [](int& calls) {
             MessageHandler::parse3DSResponse(
                 bytesFromString(R"({"msg": {"quarnTxnStatus": "1", "stageRespCode": "S", "actionCode": "A"}})"),
                 [&](auto, auto) {
                     ++calls;
                     throw std::runtime_error("from callback");
                 });
         }},
        {"wallet code",
         [](int& calls) {
             MessageHandler::handleQRCode("1004", [&](auto, auto) {
                 ++calls;
                 throw std::runtime_error("from callback");
             });
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        int calls = 0;
        bool reached = false;
        try {
            row.run(calls);
        } catch (const FromCallback&) {
            reached = true;
        } catch (const std::runtime_error& e) {
            // The text is compared so that a runtime_error from the parser itself is not mistaken
            // for the callback's.
            reached = std::string(e.what()) == "from callback";
        }
        EXPECT_TRUE(reached);
        // Checked after the catch, so it also shows that no second call was made while the
        // exception was on its way out.
        EXPECT_EQ(calls, 1);
    }
}

// Invoking an empty std::function throws std::bad_function_call, which these checks would report.
// The same "{}" takes three routes: an unreadable service list, a QR answer without data and a
// successful card answer. The code 1004 adds the wallet's success route.
TEST(MessageHandlerCallback, AnEmptyCallbackIsHarmless) {
    EXPECT_NO_THROW(MessageHandler::parseApiServiceResponse(bytesFromString("{}"), nullptr));
    EXPECT_NO_THROW(MessageHandler::parseApiQRDataResponse(bytesFromString("{}"), nullptr));
    EXPECT_NO_THROW(MessageHandler::parse3DSResponse(bytesFromString("{}"), nullptr));
    EXPECT_NO_THROW(MessageHandler::handleQRCode("1004", nullptr));
}

}  // namespace
}  // namespace obrix
