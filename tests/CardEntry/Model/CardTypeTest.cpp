/*
 * Checks the card types as plain data and as validators. The first tests pin names, groupings,
 * code lengths and prefix sets; the later ones call the checks for number, length, security code
 * and expiry. These checks come in two forms, one returning flags that can be combined and one
 * returning a reference into cardValidationResult, and the tables hold the expected answer of both
 * for the same input. The expiry test fixes the clock, since its answers depend on the current
 * month.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ClockFixture.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/CardType.h"
#include "CardEntry/Model/CardValidationResult.h"
#include "CardEntry/Model/ChinaUnionPay.h"
#include "CardEntry/Model/DinnersClub.h"
#include "CardEntry/Model/Discover.h"
#include "CardEntry/Model/Expiry.h"
#include "CardEntry/Model/JCB.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"

namespace obrix {
namespace {

using testing::ClockTest;
using testing::localDate;
namespace flag = CardValidationFlag;

// The base type has no prefix set at all, unlike UnknownCard, whose set exists and is empty. Its
// code length of 0 goes with requiresCVC true, so neither value follows from the other.
TEST(CardTypeFieldsTest, BaseTypeStartsWithTheDocumentedValues) {
    CardType type;
    EXPECT_TRUE(type.requiresCVC());
    EXPECT_TRUE(type.requiresExpiry());
    EXPECT_EQ(type.CVCLength(), 0);
    EXPECT_FALSE(type.name().has_value());
    EXPECT_EQ(type.numberGrouping(), (std::vector<std::int32_t>{4, 4, 4, 4}));
    EXPECT_EQ(type.maxLength(), 16);
    EXPECT_FALSE(type.identifyingDigits().has_value());
    // maxLength is the sum of the groups: four 4s give 16, no groups give 0, and 4 + 6 + 5 gives
    // 15.
    type.setNumberGrouping({});
    EXPECT_EQ(type.maxLength(), 0);
    type.setNumberGrouping({4, 6, 5});
    EXPECT_EQ(type.maxLength(), 15);  // the length follows the grouping on every call
}

// Samples near the boundaries go with an exact count: the samples catch a range that is off by
// one, and the count catches an extra or lost prefix between them.
struct SchemeRow {
    const char* what;
    std::shared_ptr<CardType> type;
    const char* name;
    std::int32_t cvcLength;
    std::vector<std::int32_t> grouping;
    std::size_t prefixCount;
    std::vector<std::string> inside;
    std::vector<std::string> outside;
};

TEST(CardTypeFieldsTest, EachSchemeHasItsNameGroupingCodeAndExactPrefixes) {
    // The counts follow from the ranges the samples mark. MasterCard has 51 to 55 and 2221 to
    // 2720, 5 + 500 = 505; Discover has 622126 to 622925, 644 to 649, 65 and 6011, 800 + 6 + 2 =
    // 808; JCB has 3528 to 3589 and five single prefixes, 62 + 5 = 67. The sets hold the prefixes
    // themselves, not longer texts that begin with them, so 40 is absent from Visa's set although
    // 4 is in it.
    const std::vector<SchemeRow> rows = {
        {"Visa", std::make_shared<Visa>(), "Visa", 3, {4, 4, 4, 4}, 1, {"4"}, {"3", "5", "40", "04"}},
        {"MasterCard", std::make_shared<MasterCard>(), "Master", 3, {4, 4, 4, 4}, 505,
         {"51", "55", "2221", "2720"}, {"50", "56", "2220", "2721", "22", "5"}},
        {"American Express", std::make_shared<AmericanExpress>(), "Amex", 4, {4, 6, 5}, 2, {"34", "37"},
         {"33", "35", "36", "38", "3"}},
        {"JCB", std::make_shared<JCB>(), "JCB", 3, {4, 4, 4, 4}, 67,
         {"3528", "3589", "3088", "3096", "3112", "3158", "3337"}, {"3527", "3590", "35", "3089", "309"}},
        {"China UnionPay", std::make_shared<ChinaUnionPay>(), "China UnionPay", 3, {4, 4, 4, 4}, 1, {"62"},
         {"6", "61", "63", "622126"}},
        {"Discover", std::make_shared<Discover>(), "Discover", 3, {4, 4, 4, 4}, 808,
         {"65", "6011", "622126", "622925", "644", "649"},
         {"622125", "622926", "643", "650", "6010", "6012", "62", "64"}},
        {"Dinners Club", std::make_shared<DinnersClub>(), "Dinners Club", 3, {4, 6, 4}, 12,
         {"300", "305", "309", "36", "38", "39", "2014", "2149"}, {"306", "308", "30", "37", "3096", "2015"}},
        {"Unknown", std::make_shared<UnknownCard>(), "Unknown", 0, {4, 4, 4, 4}, 0, {}, {"4", "1", "0"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto& type = *row.type;
        EXPECT_EQ(type.name(), std::optional<std::string>(row.name));
        EXPECT_EQ(type.CVCLength(), row.cvcLength);
        EXPECT_EQ(type.numberGrouping(), row.grouping);
        EXPECT_TRUE(type.requiresCVC());
        EXPECT_TRUE(type.requiresExpiry());
        ASSERT_TRUE(type.identifyingDigits().has_value());
        const auto& digits = *type.identifyingDigits();
        EXPECT_EQ(digits.size(), row.prefixCount);
        for (const auto& prefix : row.inside) EXPECT_EQ(digits.count(prefix), 1u) << "missing " << prefix;
        for (const auto& prefix : row.outside) EXPECT_EQ(digits.count(prefix), 0u) << "unexpected " << prefix;
        for (const auto& prefix : digits)
            EXPECT_TRUE(prefix == "0" || (prefix[0] != '0' && prefix.find_first_not_of("0123456789") == std::string::npos))
                << "not a plain decimal text: " << prefix;
    }
}

// Compares whole prefix texts, so 62 of China UnionPay and 622126 of Discover can stand side by
// side although one begins the other.
TEST(CardTypeFieldsTest, NoPrefixBelongsToTwoSchemes) {
    const std::vector<std::shared_ptr<CardType>> schemes = {
        std::make_shared<Visa>(),          std::make_shared<MasterCard>(), std::make_shared<AmericanExpress>(),
        std::make_shared<JCB>(),           std::make_shared<ChinaUnionPay>(), std::make_shared<Discover>(),
        std::make_shared<DinnersClub>()};
    std::set<std::string> seen;
    for (const auto& scheme : schemes)
        for (const auto& prefix : *scheme->identifyingDigits())
            EXPECT_TRUE(seen.insert(prefix).second) << prefix << " in two schemes";
}

struct NumberRow {
    const char* what;
    std::shared_ptr<CardType> type;
    std::string number;
    std::uint64_t flags;        // validateOpt
    std::uint64_t luhnFlags;    // numberIsValidLuhnOpt
    // An entry index is one more than the flag's power of two: luhnFailed is 64, the sixth power,
    // and has entry 7; numberTooLong is 512, the ninth, and has entry 10. valid is the exception,
    // 1024 with entry 0.
    std::size_t validateEntry;  // validate, as an index of cardValidationResult
    std::size_t luhnEntry;      // numberIsValidLuhn
};

TEST(CardTypeChecksTest, NumberFlagsAndMessages) {
    const auto visa = std::make_shared<Visa>();
    const auto amex = std::make_shared<AmericanExpress>();
    // validate names one problem where the flags may hold two, and length goes before Luhn: 15
    // digits give numberIncomplete and luhnFailed but entry 8. In the letter row the sum still
    // comes to 30, the a adding 0 while keeping the digits to its left in their places. The emoji
    // row has 11 + 2 + 3 = 16 units; with the emoji counted as one it would be a unit short. The
    // 17 digits ending in 3 also sum to 30, which is why luhnEntry is 0.
    const std::vector<NumberRow> rows = {
        {"empty number", visa, "", flag::numberIncomplete, flag::numberIncomplete, 8, 8},
        {"15 of 16 digits", visa, "411111111111111", flag::numberIncomplete | flag::luhnFailed, flag::luhnFailed, 8,
         7},
        {"full length, Luhn passes", visa, "4111111111111111", flag::valid, flag::valid, 0, 0},
        {"full length, last digit raised", visa, "4111111111111112", flag::valid | flag::luhnFailed,
         flag::luhnFailed, 7, 7},
        {"one digit too many", visa, "41111111111111111", flag::numberTooLong | flag::luhnFailed, flag::luhnFailed,
         10, 7},
        {"17 digits that pass Luhn: the message form ignores the length", visa, "41111111111111113",
         flag::numberTooLong | flag::luhnFailed, flag::luhnFailed, 10, 0},
        {"a letter counts 0 in the sum and 1 in the length", visa, "4111111111111a12", flag::valid, flag::valid, 0, 0},
        {"an emoji is two units, shifting the doubled positions", visa, "41111111111\U0001F600015", flag::valid,
         flag::valid, 0, 0},
        {"amex full length", amex, "378282246310005", flag::valid, flag::valid, 0, 0},
        {"amex one more digit", amex, "3782822463100050", flag::numberTooLong | flag::luhnFailed, flag::luhnFailed,
         10, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.type->validateOpt(row.number), row.flags);
        EXPECT_EQ(row.type->numberIsValidLuhnOpt(row.number), row.luhnFlags);
        EXPECT_EQ(&row.type->validate(row.number), &cardValidationResult[row.validateEntry]);
        EXPECT_EQ(&row.type->numberIsValidLuhn(row.number), &cardValidationResult[row.luhnEntry]);
    }
}

// The rows above and below name the flags; here each name is checked against its number, once.
TEST(CardTypeChecksTest, FlagNamesCarryTheirNumbers) {
    // Each number is a power of two, which lets flags be joined with |. valid has a bit of its own
    // and is not zero, so it can appear beside luhnFailed; a result has to be tested for its
    // failure bits, not just for valid.
    const struct {
        const char* name;
        std::uint64_t flag;
        std::uint64_t number;
    } rows[] = {
        {"numberDoesNotMatchType", flag::numberDoesNotMatchType, 1},
        {"cvcTooShort", flag::cvcTooShort, 2},
        {"cvcInvalid", flag::cvcInvalid, 4},
        {"expired", flag::expired, 8},
        {"expiryInvalid", flag::expiryInvalid, 16},
        {"numberNotNumeric", flag::numberNotNumeric, 32},
        {"luhnFailed", flag::luhnFailed, 64},
        {"numberIncomplete", flag::numberIncomplete, 128},
        {"typeNotInferred", flag::typeNotInferred, 256},
        {"numberTooLong", flag::numberTooLong, 512},
        {"valid", flag::valid, 1024},
    };
    for (const auto& row : rows) EXPECT_EQ(row.flag, row.number) << row.name;
}

TEST(CardTypeChecksTest, LengthFlagsAndMessages) {
    const Visa visa;
    // The length is passed in directly and measured against Visa's 16. A negative one counts as
    // too short and gets no flag of its own.
    const struct {
        const char* what;
        std::int32_t length;
        std::uint64_t flags;
        std::size_t entry;
    } rows[] = {
        {"shorter", 15, flag::numberIncomplete, 8},
        {"equal", 16, flag::valid, 0},
        {"longer", 17, flag::numberTooLong, 10},
        {"negative", -1, flag::numberIncomplete, 8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(visa.testLengthOpt(row.length), row.flags);
        EXPECT_EQ(&visa.testLength(row.length), &cardValidationResult[row.entry]);
    }
}

TEST(CardTypeChecksTest, MessagesAreTheTableEntries) {
    // The loop runs to the table's size, so an entry added to cardValidationResult needs its text
    // here in the same position.
    const char* texts[] = {"Valid",
                           "Number does not match type",
                           "CVC is too short",
                           "CVC is invalid",
                           "Card has expired",
                           "Expiration date is not valid",
                           "Card number is not numeric",
                           "Luhn test failed for card number",
                           "Card number seems to be incomplete",
                           "Card type could not be inferred",
                           "Card number is too long"};
    for (std::size_t i = 0; i < cardValidationResult.size(); ++i) EXPECT_EQ(cardValidationResult[i], texts[i]) << i;

    // Every message form hands out the entry itself, not a copy.
    const Visa visa;
    const auto& valid = visa.validate("4111111111111111");
    EXPECT_EQ(&valid, &cardValidationResult[0]);
    EXPECT_EQ(&visa.validateCVC("123"), &valid);
    EXPECT_EQ(&visa.testLength(16), &valid);
}

// Where a code is required, its length in UTF-16 units decides: fewer than CVCLength is too short,
// more is invalid, so "a b" and a 1 with an emoji (1 + 2 units) pass for length 3. With length 0
// the empty code is valid and one digit is already too many.
TEST(CardTypeChecksTest, SecurityCodeFlagsAndMessages) {
    const auto visa = std::make_shared<Visa>();
    const auto amex = std::make_shared<AmericanExpress>();
    const auto unknown = std::make_shared<UnknownCard>();
    auto optional = std::make_shared<Visa>();
    optional->setRequiresCVC(false);
    const struct {
        const char* what;
        std::shared_ptr<CardType> type;
        std::string code;
        std::uint64_t flags;
        std::size_t entry;
    } rows[] = {
        {"length 3, empty", visa, "", flag::cvcTooShort, 2},
        {"length 3, two digits", visa, "12", flag::cvcTooShort, 2},
        {"length 3, three digits", visa, "123", flag::valid, 0},
        {"length 3, four digits", visa, "1234", flag::cvcInvalid, 3},
        {"length 3, characters not examined", visa, "a b", flag::valid, 0},
        {"length 3, an emoji is two units", visa, "1\U0001F600", flag::valid, 0},
        {"length 4, three digits", amex, "123", flag::cvcTooShort, 2},
        {"length 4, four digits", amex, "1234", flag::valid, 0},
        {"length 4, five digits", amex, "12345", flag::cvcInvalid, 3},
        {"length 0, empty", unknown, "", flag::valid, 0},
        {"length 0, one digit", unknown, "1", flag::cvcInvalid, 3},
        {"not required, empty", optional, "", flag::valid, 0},
        {"not required, too long", optional, "12345", flag::valid, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.type->validateCVCOpt(row.code), row.flags);
        EXPECT_EQ(&row.type->validateCVC(row.code), &cardValidationResult[row.entry]);
    }
}

using CardTypeExpiryCheckTest = ClockTest;

TEST_F(CardTypeExpiryCheckTest, ExpiryFlagsAndMessages) {
    // Noon on the last day of May: a card of 05/27 must still be valid, which a comparison with
    // the first day of its month would get wrong. A fixed time also keeps the rows from expiring
    // as the real date moves on.
    ExpiryClock::setFixed(localDate(2027, 5, 31, 12));
    const auto visa = std::make_shared<Visa>();
    auto optional = std::make_shared<Visa>();
    // With the requirement off, what the expiry holds makes no difference: a month of 13, a past
    // date and a null pointer all pass.
    optional->setRequiresExpiry(false);
    // A missing Expiry object is treated like one whose texts are absent or misshapen. Years come
    // as 27 or 2030, but a month needs both digits, so "5" is invalid and not read as May.
    const struct {
        const char* what;
        std::shared_ptr<CardType> type;
        std::shared_ptr<Expiry> expiry;
        std::uint64_t flags;
        std::size_t entry;
    } rows[] = {
        {"valid, this month", visa, std::make_shared<Expiry>("05", "27"), flag::valid, 0},
        {"valid, four-digit year", visa, std::make_shared<Expiry>("12", "2030"), flag::valid, 0},
        {"last month", visa, std::make_shared<Expiry>("04", "27"), flag::expired, 4},
        {"last year", visa, std::make_shared<Expiry>("12", "2026"), flag::expired, 4},
        {"bad shape", visa, std::make_shared<Expiry>("5", "27"), flag::expiryInvalid, 5},
        {"absent texts", visa, std::make_shared<Expiry>(std::nullopt, std::nullopt), flag::expiryInvalid, 5},
        {"no expiry at all", visa, nullptr, flag::expiryInvalid, 5},
        {"not required, bad shape", optional, std::make_shared<Expiry>("13", "27"), flag::valid, 0},
        {"not required, expired", optional, std::make_shared<Expiry>("01", "20"), flag::valid, 0},
        {"not required, none", optional, nullptr, flag::valid, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.type->validateExpiryOpt(row.expiry), row.flags);
        EXPECT_EQ(&row.type->validateExpiry(row.expiry), &cardValidationResult[row.entry]);
    }
}

}  // namespace
}  // namespace obrix
