/*
 * Walks the sandbox gateway's direct-debit pages over HTTP and checks the status, the page and the
 * outcome fields of each answer. openTransaction asks for a service list and hands on its txnRand,
 * which the later requests carry as txnRand or txn. The payer's path runs in a fixed order: start
 * page, bank page, login with an account, authorization, then confirm. The account named at login
 * decides what the confirm page holds, and a confirmed transaction cannot be started or confirmed
 * again, so each account needs a new one.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/SandboxGateway.h"

namespace obrix::test {
namespace {

using nlohmann::json;
using Options = SandboxGateway::RequestOptions;

// Signs in as the default merchant and opens a new transaction. An answer without "msg" leaves a
// null here, on which value() throws, so the calling test fails at once.
std::string openTransaction(const SandboxGateway& gateway) {
    auto list = gateway.requestServiceList(SandboxGateway::merchant(), R"({"msg":{"merchantTxnRef":"DD-1","amount":"5.00"}})")
                    .json();
    return list["msg"].value("txnRand", "");
}

// Gives fresh options for a form post. The start page takes its values from the query and has an
// empty body, yet it is posted with the same content type.
Options form() {
    Options options;
    options.headers["Content-Type"] = "application/x-www-form-urlencoded";
    return options;
}

// The value of the hidden field of the last page, HTML entities undone for the few the gateway writes.
std::string field(const std::string& page, const std::string& name) {
    std::smatch match;
    // The group stops at the next double quote, so a quote inside a value has to arrive as an
    // entity. "(none)" keeps a missing field apart from one that is present but empty.
    if (!std::regex_search(page, match, std::regex("name=\"" + name + "\" value=\"([^\"]*)\""))) return "(none)";
    std::string value = match[1];
    // The ampersand comes last: "&amp;lt;" must become "&lt;", and undoing it first would go on to
    // give "<". Searching from at + 1 likewise keeps a restored "&" from being read again.
    for (auto [entity, text] : {std::pair{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (auto at = value.find(entity); at != std::string::npos; at = value.find(entity, at + 1))
            value.replace(at, std::string(entity).size(), text);
    return value;
}

TEST(SandboxGatewayDebitTest, TheStartPageKnowsOnlyADirectDebitOfAnOpenTransaction) {
    SandboxGateway gateway;
    const std::string txn = openTransaction(gateway);
    struct Row {
        const char* what;
        bool post;
        std::string query;
        long status;
    } rows[] = {{"a direct debit of the transaction", true, "txnRand=" + txn + "&paymentMode=DD", 200},
                {"GET", false, "txnRand=" + txn + "&paymentMode=DD", 405},
                {"an empty value", true, "txnRand=&paymentMode=DD", 404},
                {"another payment mode", true, "txnRand=" + txn + "&paymentMode=CC", 404},
                {"an unknown value with & and = in it", true, "txnRand=a&b=c&paymentMode=DD", 404}};
    // The last row's request must stay last, because the check after the loop reads what the
    // gateway received most recently.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = "/GW2/debit/init?" + row.query;
        auto reply = row.post ? gateway.post(path, "", form()) : gateway.get(path);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(gateway.lastReceived("debitInit")["query"], row.query);
        if (row.status == 200) {
            EXPECT_NE(reply.body.find("id=\"bankFrame\""), std::string::npos);
            ASSERT_TRUE(reply.header("set-cookie"));
            EXPECT_EQ(reply.header("set-cookie")->rfind("sbxBankSession=", 0), 0u);
        } else {
            EXPECT_NE(reply.body.find("id=\"bankError\""), std::string::npos);
        }
    }
    // The value kept its own "&" and "=", although the query was sent without escaping them.
    EXPECT_EQ(gateway.lastReceived("debitInit")["values"]["txnRand"], "a&b=c");
}

TEST(SandboxGatewayDebitTest, TheChosenAccountDecidesTheLastPage) {
    SandboxGateway gateway;
    struct Row {
        const char* account;
        const char* stage;  // nothing: approved
        const char* action;
    } rows[] = {{"SBX-ACC-0001", nullptr, nullptr}, {"SBX-ACC-0051", "SBX-DD51", "2"}, {"SBX-ACC-0014", "SBX-DD14", "1"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.account);
        const std::string txn = openTransaction(gateway);
        ASSERT_EQ(gateway.post("/GW2/debit/init?txnRand=" + txn + "&paymentMode=DD", "", form()).status, 200);
        ASSERT_EQ(gateway.get("/sandbox/debit/bank?txn=" + txn).status, 200);
        ASSERT_EQ(gateway.post("/sandbox/debit/login", "txn=" + txn + "&account=" + row.account, form()).status, 200);
        // Without credentials the bank page answers 401 and names its realm; the same transaction
        // then opens once an Authorization header is sent, so the refusal has not spent it.
        auto guest = gateway.get("/sandbox/debit/authorize?txn=" + txn + "&opened=current");
        EXPECT_EQ(guest.status, 401);
        EXPECT_EQ(guest.header("www-authenticate").value_or("").rfind("Basic realm=\"Sandbox Bank\"", 0), 0u);
        Options signedIn;
        signedIn.headers["Authorization"] = "Basic dGVzdDp0ZXN0";
        EXPECT_EQ(gateway.get("/sandbox/debit/authorize?txn=" + txn, signedIn).status, 200);
        auto last = gateway.post("/sandbox/debit/confirm", "txn=" + txn, form());
        ASSERT_EQ(last.status, 200);
        if (!row.stage) {
            const std::string hmac = field(last.body, "hmac"), encoded = field(last.body, "txnResp");
            EXPECT_EQ(field(last.body, "KeyId"), SandboxGateway::merchant().keyId);
            // The signed text is the form-decoded txnResp.
            std::string text;
            // One pass handles both escapes, so a "+" that comes out of "%2B" is not turned into a
            // blank afterwards. For "%2B" the two digits give 43, which is "+", and i moves past
            // them.
            for (std::size_t i = 0; i < encoded.size(); ++i) {
                if (encoded[i] == '+') text += ' ';
                else if (encoded[i] == '%' && i + 2 < encoded.size()) {
                    text += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else text += encoded[i];
            }
            EXPECT_EQ(hmac, SandboxGateway::hmacFor(text, SandboxGateway::merchant().secret));
            EXPECT_EQ(json::parse(text)["msg"]["respMsg"], "Approved (direct debit)");
        } else {
            EXPECT_EQ(field(last.body, "stageRespCode"), row.stage);
            EXPECT_EQ(field(last.body, "actionCode"), row.action);
        }
        // The transaction is decided: neither its start page nor its last page opens again.
        EXPECT_EQ(gateway.post("/GW2/debit/init?txnRand=" + txn + "&paymentMode=DD", "", form()).status, 409);
        EXPECT_EQ(gateway.post("/sandbox/debit/confirm", "txn=" + txn, form()).status, 400);
    }
    // A login for a transaction the gateway never opened is refused, even with an account that
    // would be approved.
    EXPECT_EQ(gateway.post("/sandbox/debit/login", "txn=unknown&account=SBX-ACC-0001", form()).status, 400);
}

}  // namespace
}  // namespace obrix::test
