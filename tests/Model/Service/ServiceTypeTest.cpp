/*
 * Checks how a service identifier is turned into one of a fixed table of names, and what the two
 * response types hand back. Identifiers go in through ServiceType's constructor or derive, and the
 * names come from enumServiceType, which entryOf reads by enumerator. The response tests compare
 * shared pointers, so they check that the very object passed in comes back.
 */
#include <gtest/gtest.h>

#include <obrix/Model/Service/PaymentScheme.h>
#include <obrix/Model/Service/ServiceType.h>

#include "Model/Messages/Response/Payment3DResponse.h"
#include "Model/Messages/Response/ServiceResponse.h"

namespace obrix {
namespace {

TEST(ServiceType, DerivesItsNameFromTheServiceIdentifier) {
    struct Row { std::optional<std::string> id; const char* name; };
    // Position and case count as well as content: CCAMEX matches without separators, while AMEX_CC
    // and cc do not match. Card names drop the currency, so CC_SGD_AMEX gives CC_AMEX, but
    // APS_X_PAYLAH gains SGD because the result is a table entry and not a piece of the input.
    const Row rows[] = {
        {"CC", "CC"}, {"CC_SGD", "CC"}, {"CC_SGD_AMEX", "CC_AMEX"}, {"CCAMEX", "CC_AMEX"},
        {"APS_SGD_QUARNPAY", "APS_SGD_QUARNPAY"}, {"APS_X_PAYLAH", "APS_SGD_PAYLAH"},
        {"APS_SGD_ALIPAY", "APS_SGD_ALIPAY"}, {"APS", "INVALID"}, {"APS_QR", "INVALID"}, {"DD", "DD"},
        {"DDX", "DD"}, {"cc", "INVALID"}, {"AMEX_CC", "INVALID"}, {"", "INVALID"}, {std::nullopt, "INVALID"},
    };
    for (const auto& row : rows) {
        ServiceType type(row.id);
        EXPECT_EQ(type.name(), row.name) << "identifier " << row.id.value_or("<absent>");
    }
}

TEST(ServiceType, NameIsTheTableEntryItself) {
    // Comparing addresses shows that derive returns a reference into the table, not a copy with
    // equal text.
    EXPECT_EQ(&ServiceType::derive("DD"), &enumServiceType[4]);
    EXPECT_EQ(&ServiceType::derive("DD"), &entryOf(ServiceTypeEntry::DirectDebit));
    // Fatal, because index 8 is read below.
    ASSERT_EQ(enumServiceType.size(), 9u);
    EXPECT_EQ(enumServiceType[2], "CC_SGD");
    EXPECT_EQ(enumServiceType[8], "INVALID");
    struct Row { ServiceTypeEntry name; const char* entry; };
    for (auto row : {Row{ServiceTypeEntry::Card, "CC"}, Row{ServiceTypeEntry::CardAmex, "CC_AMEX"},
                     Row{ServiceTypeEntry::CardSgd, "CC_SGD"}, Row{ServiceTypeEntry::CardSgdAmex, "CC_SGD_AMEX"},
                     Row{ServiceTypeEntry::DirectDebit, "DD"}, Row{ServiceTypeEntry::QuarnPay, "APS_SGD_QUARNPAY"},
                     Row{ServiceTypeEntry::QrAlipay, "APS_SGD_ALIPAY"}, Row{ServiceTypeEntry::QrPaylah, "APS_SGD_PAYLAH"},
                     Row{ServiceTypeEntry::Invalid, "INVALID"}})
        EXPECT_EQ(entryOf(row.name), row.entry);
}

TEST(ServiceResponse, StartsWithAnEmptyListThatTakesRepeats) {
    ServiceResponse response("ref", "rand", "AB", "03");
    ASSERT_TRUE(response.payments());
    EXPECT_TRUE(response.payments()->empty());
    auto scheme = std::make_shared<PaymentScheme>("Credit Card", "mid", "CC_SGD", std::make_shared<ServiceType>("CC_SGD"));
    EXPECT_EQ(scheme->paymtSvcId(), "CC_SGD");
    response.appendPayments(scheme);
    // The same pointer goes in twice and must be kept twice, since the list does not filter
    // repeats.
    response.appendPayments(scheme);
    ASSERT_EQ(response.payments()->size(), 2u);
    EXPECT_EQ(response.payments()->at(1), scheme);
    EXPECT_EQ(response.txnRand(), "rand");
    EXPECT_EQ(response.quarnTxnRef(), "ref");
}

TEST(Payment3DResponse, HoldsBytesOrTheSecureData) {
    Payment3DResponse plain(false, Bytes{'{', '}'}, std::nullopt, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Bytes>(plain.data()));
    // std::get throws on the wrong alternative, hence the fatal check first. The extra parentheses
    // stop the macro from splitting the braces at their comma.
    EXPECT_EQ(std::get<Bytes>(plain.data()), (Bytes{'{', '}'}));
    auto acs = std::make_shared<ACSData>("https://acs", "pareq", "https://term", "md");
    Payment3DResponse secure(true, acs, "h", "k");
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ACSData>>(secure.data()));
    EXPECT_EQ(std::get<std::shared_ptr<ACSData>>(secure.data()), acs);
}

}  // namespace
}  // namespace obrix
