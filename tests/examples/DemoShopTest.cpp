// The example shop's own checks: the gateway's signature over a result, read with the merchant's secret,
// and its words for the codes a delegate can receive, which are the README's.
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <optional>
#include <string>

#include "../../examples/demo/CodeMeanings.h"
#include "../../examples/demo/ResultCheck.h"
#include "support/ReadmeCodeTable.h"
#include "support/SandboxGateway.h"

namespace {

using obrix::test::SandboxGateway;

// The signing key and its owner's id: rows that should pass are signed with this secret and name
// this key id, and the failing rows each change one of these or the result itself.
const demo::Merchant shop{"sandbox-merchant", "sandbox-merchant-secret"};
// The signature covers this string byte for byte, so even one added space breaks it. The order's
// fields sit under "msg" and are strings, which the reading test relies on.
const std::string txnRes =
    R"({"msg":{"quarnTxnStatus":"0","quarnTxnRef":"Q1","respCode":"00","merchantTxnRef":"DEMO-ORDER-2","amount":"24.90"}})";

std::string upper(std::string text) {
    // The cast to unsigned char comes first because toupper is undefined for a negative char.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The three optionals tell an absent part from a present but empty one: nullopt must give "carries
// no signature", while "" is a signature that does not match.
struct SignatureRow {
    const char* name;
    std::optional<std::string> hmac;
    std::optional<std::string> txnRes;
    std::optional<std::string> keyId;
    const char* problem;  // a part of the shop's words; nullptr: the signature holds
};

TEST(DemoShop, ChecksTheGatewaysSignatureWithTheMerchantsSecret) {
    const std::string good = SandboxGateway::hmacFor(txnRes, shop.secret);
    const char* mismatch = "does not match the shop's secret";
    // Each failing row departs from the good one in a single part, so a wrong answer points at one
    // check. The changed digit is swapped for "1" when it was "0" and for "0" otherwise, so it
    // really differs.
    const SignatureRow rows[] = {
        {"signed by the gateway with the shop's secret", good, txnRes, shop.keyId, nullptr},
        {"the same signature in capitals", upper(good), txnRes, shop.keyId, nullptr},
        {"signed with another secret", SandboxGateway::hmacFor(txnRes, "another-secret"), txnRes, shop.keyId, mismatch},
        {"the result changed after signing", good, txnRes + " ", shop.keyId, mismatch},
        {"one digit of the signature changed", std::string(good).replace(0, 1, good[0] == '0' ? "1" : "0"), txnRes,
         shop.keyId, mismatch},
        {"a shortened signature", good.substr(0, 32), txnRes, shop.keyId, mismatch},
        {"an empty signature", "", txnRes, shop.keyId, mismatch},
        {"signed under another merchant's key", good, txnRes, "other-merchant", "another merchant's key"},
        {"no signature", std::nullopt, txnRes, shop.keyId, "carries no signature"},
        {"no key", good, txnRes, std::nullopt, "carries no signature"},
        {"no transaction response", good, std::nullopt, shop.keyId, "carries no signature"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const char* problem = demo::signatureProblem(obrix::DebitCreditResponse(row.hmac, row.txnRes, row.keyId), shop);
        if (!row.problem) {
            // The message is streamed only when the expectation fails, and then problem is not
            // null.
            EXPECT_EQ(problem, nullptr) << problem;
        } else {
            // Stops here on null, since the next line builds a std::string from the pointer.
            ASSERT_NE(problem, nullptr);
            EXPECT_NE(std::string(problem).find(row.problem), std::string::npos) << problem;
        }
    }
}

TEST(DemoShop, ReadsTheOrderFromTheSignedResult) {
    const auto fields = demo::resultFields(txnRes);
    EXPECT_EQ(fields.status, "0");
    EXPECT_EQ(fields.reference, "DEMO-ORDER-2");
    EXPECT_EQ(fields.amount, "24.90");
    // Unusable input must give empty fields. In the last text the values are numbers, and a number
    // 0 must not be read as the status "0".
    for (const char* odd : {"", "not json", "[]", R"({"msg":[]})", R"({"msg":{"quarnTxnStatus":0,"amount":24.9}})"}) {
        SCOPED_TRACE(odd);
        const auto empty = demo::resultFields(odd);
        EXPECT_EQ(empty.status, "");
        EXPECT_EQ(empty.amount, "");
    }
}

TEST(DemoShop, WordsEveryCodeAsTheReadmeDoes) {
    const auto rows = obrix::test::readmeCodeRows();
    // Without this floor an empty table would let the loop below pass with nothing compared.
    ASSERT_GT(rows.size(), 20u) << "README.md has no error-code table";
    std::string next;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto* meaning = demo::codeMeaning(row.responseCode);
        ASSERT_NE(meaning, nullptr) << "the shop has no words for it";
        // The shop says it without the table's markup, and spells out "as above".
        auto plain = [](std::string text) {
            std::erase(text, '`');
            return text;
        };
        EXPECT_EQ(meaning->happened, plain(row.happened));
        // A row saying "as above" leaves next at the last text spelled out, so several such rows
        // in a run share it.
        if (row.next != "as above") next = plain(row.next);
        EXPECT_EQ(meaning->next, next);
    }
    // The loop has found words for every README row; the equal counts then show up extra entries
    // on the shop's side.
    EXPECT_EQ(std::size(demo::codeMeanings), rows.size()) << "the shop words codes the README does not list";
    EXPECT_EQ(demo::codeMeaning("SBX-05"), nullptr) << "the gateway's own codes are its own";
    ASSERT_NE(demo::codeMeaning("2100-69006"), nullptr);
    EXPECT_EQ(demo::codeMeaning("2100-69006")->happened, "the payer closed the chooser");
}

}  // namespace
