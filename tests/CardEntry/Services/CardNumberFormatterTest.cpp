/*
 * Checks how typed card numbers are split into groups, joined with a separator, and how the caret
 * is carried through that change. Formatting first finds the card type from the start of the text,
 * when the formatter has a register, and then groups the digits by that type's number grouping.
 * The type found is kept in the formatter as its current card type, so a later call replaces it.
 * The caret tests go through the plain digit count: from an offset in the old grouped text to a
 * number of digits, and from there to an offset in the new one. The last test runs the whole path
 * on a real text field.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <obrix/Platform/UI/Window.h>

#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"
#include "CardEntry/Services/CardNumberFormatter.h"
#include "CardEntry/Services/CardTypeRegister.h"
#include "Platform/UI/TextField.h"

namespace obrix {
namespace {

// Returns a new formatter at each call, so the current card type left by one row or test does not
// reach another. The register behind it is the shared one.
CardNumberFormatter sharedFormatter() { return CardNumberFormatter("-", CardTypeRegister::sharedCardTypeRegister()); }

// A type's groups also set its greatest length: 4-6-5 holds 15 digits, and a sixteenth is dropped.
// The type is looked up from the very start of the text, but the digits come from the first run of
// digits. So "ab1234567" is Unknown and still gives "1234-567".
TEST(CardNumberFormatterTest, GroupsByTheDetectedType) {
    const struct {
        const char* what;
        const char* digits;
        const char* grouped;
        const char* type;
    } rows[] = {
        {"Visa, sixteen digits", "4111111111111111", "4111-1111-1111-1111", "Visa"},
        {"Visa, six digits", "411111", "4111-11", "Visa"},
        {"Visa, one digit", "4", "4", "Visa"},
        {"Visa, four digits: no trailing separator", "4111", "4111", "Visa"},
        {"Visa, seventeen digits: the last is dropped", "41111111111111119", "4111-1111-1111-1111", "Visa"},
        {"Amex 4-6-5", "378282246310005", "3782-822463-10005", "Amex"},
        {"Amex, sixteen digits: the last is dropped", "3782822463100059", "3782-822463-10005", "Amex"},
        {"Amex, partial second group", "3782822", "3782-822", "Amex"},
        {"Dinners Club 4-6-4", "36227206271667", "3622-720627-1667", "Dinners Club"},
        {"Dinners Club, a fifteenth digit is dropped", "362272062716679", "3622-720627-1667", "Dinners Club"},
        {"Discover from the sixth digit", "6221261111111111", "6221-2611-1111-1111", "Discover"},
        {"unknown type groups 4-4-4-4", "123456789", "1234-5678-9", "Unknown"},
        {"empty text", "", "", "Unknown"},
        {"digits after a non-digit start are grouped from the first run", "ab1234567", "1234-567", "Unknown"},
        {"a run stops at the first non-digit", "4111x2222", "4111", "Visa"},
        {"no digits at all", "abc", "", "Unknown"},
        {"a non-ASCII start", "\xC3\xA9" "12345", "1234-5", "Unknown"},
        {"other scripts' decimal digits count as digits", "\u0661\u0662\u0663\u0664\u0665", "\u0661\u0662\u0663\u0664-\u0665",
         "Unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto formatter = sharedFormatter();
        EXPECT_EQ(formatter.format(row.digits), row.grouped);
        // The name is read through this pointer next, so a null type has to end the test here.
        ASSERT_NE(formatter.currCardType(), nullptr);
        EXPECT_EQ(formatter.currCardType()->name().value_or(""), row.type);
    }
}

TEST(CardNumberFormatterTest, EachFormatReplacesTheCardType) {
    auto formatter = sharedFormatter();
    formatter.format("4111");
    const auto visa = formatter.currCardType();
    // Visa is the first default type, and the formatter hands out the registered object itself,
    // not a copy.
    EXPECT_EQ(visa, CardTypeRegister::sharedDefaultCardTypes()[0]);
    formatter.format("");
    EXPECT_NE(dynamic_cast<UnknownCard*>(formatter.currCardType().get()), nullptr);
    formatter.format("");
    // Holding the first UnknownCard keeps its memory in use, so the next one cannot have the same
    // address and the comparison below means something.
    const auto first = formatter.currCardType();
    formatter.format("");
    EXPECT_NE(formatter.currCardType(), first) << "an empty text gives a new UnknownCard each time";
}

TEST(CardNumberFormatterTest, OtherSeparators) {
    CardNumberFormatter spaced(" ", CardTypeRegister::sharedCardTypeRegister());
    EXPECT_EQ(spaced.format("378282246310005"), "3782 822463 10005");
    CardNumberFormatter dashes("--", CardTypeRegister::sharedCardTypeRegister());
    EXPECT_EQ(dashes.format("41111111"), "4111--1111");
    // The separator is removed as a whole: "--" goes, while the single "-" near the end is not a
    // separator and stays.
    EXPECT_EQ(dashes.unformat("4111--1111-1"), "41111111-1");
}

// With no register there is no detection, and the given type stays in force. The number starts
// with 1, which matches no known prefix, yet it is grouped 4-6-5 as Amex. Given neither a type nor
// a register, the formatter uses an UnknownCard.
TEST(CardNumberFormatterTest, WithoutARegister) {
    CardNumberFormatter withType("-", std::make_shared<AmericanExpress>());
    EXPECT_EQ(withType.format("123456789012345"), "1234-567890-12345") << "groups by the type it was given";
    EXPECT_EQ(withType.currCardType()->name().value_or(""), "Amex");
    CardNumberFormatter bare("-");
    EXPECT_EQ(bare.format("123456789"), "1234-5678-9");
    EXPECT_NE(dynamic_cast<UnknownCard*>(bare.currCardType().get()), nullptr);
}

// When the grouping yields no usable expression or no capture group, the result is an empty text
// and not the digits as typed. A group of 0 would ask for one to zero digits, which cannot be
// compiled. With the single group {3}, "1234567" keeps "123" and loses the rest.
TEST(CardNumberFormatterTest, UnusualGroupings) {
    const struct {
        const char* what;
        std::vector<std::int32_t> grouping;
        const char* grouped;
    } rows[] = {
        {"empty grouping: no capture groups", {}, ""},
        {"one group", {3}, "123"},
        {"a zero-size group is no expression", {4, 0}, ""},
        {"a negative group is no expression", {-1}, ""},
        {"a group too large to compile", {1 << 30}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto type = std::make_shared<UnknownCard>();
        type->setNumberGrouping(row.grouping);
        // No register is passed, so formatting cannot replace the type that carries the grouping
        // under test.
        CardNumberFormatter formatter("-", type);
        EXPECT_EQ(formatter.format("1234567"), row.grouped);
    }
}

// Ties format to the result of split with the grouping's own expression, so that any other way of
// grouping plain digits must give the same text. For example, twelve digits under {4, 6, 5} give
// pieces of 4, 6 and 2.
TEST(CardNumberFormatterTest, PlainDigitsGroupAsTheExpressionSplitsThem) {
    const std::vector<std::vector<std::int32_t>> groupings = {{4, 4, 4, 4}, {4, 6, 5}, {4, 6, 4}, {3}, {1, 1}, {}, {2, 40}};
    for (const auto& grouping : groupings) {
        auto type = std::make_shared<UnknownCard>();
        type->setNumberGrouping(grouping);
        const auto regex = CardNumberFormatter::groupingRegex(grouping);
        ASSERT_NE(regex, nullptr);
        // Lengths up to 50 go past the largest grouping, {2, 40} with 42 digits, so both partly
        // filled groups and dropped digits are covered.
        for (std::size_t length = 0; length <= 50; ++length) {
            const std::string digits = std::string("4111111111111111111111111111111111111111111111111111").substr(0, length);
            SCOPED_TRACE(CardNumberFormatter::groupingPattern(grouping) + " over " + std::to_string(length) + " digits");
            CardNumberFormatter formatter("-", type);
            std::string expected;
            // The separator goes in front of a piece once there is something before it, which
            // leaves none at either end.
            for (const auto& piece : formatter.split(digits, *regex)) expected += (expected.empty() ? "" : "-") + piece;
            EXPECT_EQ(formatter.format(digits), expected);
        }
    }
}

// The first group must match and the later ones are optional, each taking from one digit up to its
// size. That lets a half-typed number match, with the groups filled from the left.
TEST(CardNumberFormatterTest, PatternIsBuiltFromTheGroupingAndCompiledOnce) {
    EXPECT_EQ(CardNumberFormatter::groupingPattern({4, 4, 4, 4}), R"((\d{1,4})(\d{1,4})?(\d{1,4})?(\d{1,4})?)");
    EXPECT_EQ(CardNumberFormatter::groupingPattern({4, 6, 5}), R"((\d{1,4})(\d{1,6})?(\d{1,5})?)");
    EXPECT_EQ(CardNumberFormatter::groupingPattern({}), "");
    const auto first = CardNumberFormatter::groupingRegex({4, 6, 4});
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the compiled expression is reused for an equal grouping; the
    // next line shows that it is not shared with a different one.
    EXPECT_EQ(CardNumberFormatter::groupingRegex({4, 6, 4}), first);
    EXPECT_NE(CardNumberFormatter::groupingRegex({4, 6, 5}), first);
}

// Only captured groups are returned, in their order, and not the whole match. In "(a)?(b*)(c)"
// over "c" the first group takes no part and the second matches nothing, so just "c" is left. Text
// after the first match is ignored: "12-34" gives "12".
TEST(CardNumberFormatterTest, SplitTakesTheFirstMatchsNonEmptyGroups) {
    const auto formatter = sharedFormatter();
    const struct {
        const char* what;
        const char* pattern;
        const char* text;
        std::vector<std::string> pieces;
    } rows[] = {
        {"greedy groups", R"((\d{1,4})(\d{1,4})?(\d{1,4})?)", "1234567890", {"1234", "5678", "90"}},
        {"only the first match", R"((\d{1,2}))", "12-34", {"12"}},
        {"unmatched and empty groups are left out", R"((a)?(b*)(c))", "c", {"c"}},
        {"no match", R"((\d))", "abc", {}},
        {"groups in order", R"(([a-z]+)-([0-9]+))", "x abc-42 y", {"abc", "42"}},
        {"non-ASCII text and pattern", R"((\d+)(é+))", "x\u0663\u0664éé", {"\u0663\u0664", "éé"}},
        {"quantifiers count code points", R"((.{2}))", "\U0001F600é1", {"\U0001F600é"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(formatter.split(row.text, CardNumberRegex(row.pattern)), row.pieces);
    }
}

// The separator is the one thing removed. A space stays when the separator is "-", so text grouped
// in another way is not reduced to its digits.
TEST(CardNumberFormatterTest, UnformatRemovesEverySeparator) {
    const auto formatter = sharedFormatter();
    EXPECT_EQ(formatter.unformat("4111-1111-1111-1111"), "4111111111111111");
    EXPECT_EQ(formatter.unformat("-4--1-"), "41");
    EXPECT_EQ(formatter.unformat(""), "");
    EXPECT_EQ(formatter.unformat("4111 1111"), "4111 1111");
    CardNumberFormatter none("");
    EXPECT_EQ(none.unformat("4111-1111"), "4111-1111") << "an empty separator removes nothing";
}

// Takes the separators before the caret off its offset. In "3782-822463-10005" offset 12 has two
// before it, which leaves 10 digits. Offsets 4 and 5 in "1234-5678" both give 4, as the caret has
// the same digits before it on either side of the separator. An offset beyond the end is not cut
// to the text: 12 gives 10 where there are only eight digits.
TEST(CardNumberFormatterTest, DigitsBeforeTheCaret) {
    const auto formatter = sharedFormatter();
    const struct {
        const char* what;
        std::int32_t offset;
        const char* grouped;
        std::int32_t digits;
    } rows[] = {
        {"start", 0, "1234-5678", 0},
        {"inside the first group", 2, "1234-5678", 2},
        {"just before a separator counts left", 4, "1234-5678", 4},
        {"just after a separator counts right", 5, "1234-5678", 4},
        {"inside the second group", 7, "1234-5678", 6},
        {"end", 9, "1234-5678", 8},
        {"beyond the end", 12, "1234-5678", 10},
        {"third group", 12, "1234-5678-9012", 10},
        {"empty text", 0, "", 0},
        {"amex groups", 12, "3782-822463-10005", 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(formatter.indexInUnformattedString(row.offset, row.grouped), row.digits);
    }
    CardNumberFormatter wide("--");
    // Offset 6 stands just after the two-character separator, so 2 is taken off and 4 digits
    // remain.
    EXPECT_EQ(wide.indexInUnformattedString(6, "1234--5678"), 4) << "separator length 2";
    EXPECT_EQ(wide.indexInUnformattedString(7, "1234--5678"), 5);
}

// The digits are grouped first and the caret is put right after the given digit. Digit 5 of
// "12345678" ends at offset 6, past the separator, but digit 4 ends at 4, in front of it. The
// eleventh Amex digit lands at 4 + 1 + 6 + 1 + 1 = 13. A count that the grouped text does not
// reach gives 0, the start.
TEST(CardNumberFormatterTest, CaretInTheGroupedText) {
    auto formatter = sharedFormatter();
    const struct {
        const char* what;
        std::int32_t digitCount;
        const char* digits;
        std::int32_t offset;
    } rows[] = {
        {"no digits before", 0, "12345678", 0},
        {"end of the first group", 4, "12345678", 4},
        {"first digit of the second group skips the separator", 5, "12345678", 6},
        {"all digits", 8, "12345678", 9},
        {"more digits than the text holds", 9, "12345678", 0},
        {"amex third group", 11, "378282246310005", 13},
        {"digits beyond the type's length are not in the grouped text", 15, "362272062716679", 0},
        {"dinners club last digit", 14, "362272062716679", 16},
        {"empty text", 0, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(formatter.indexInFormattedString(row.digitCount, row.digits), row.offset);
    }
    // Called for its effect on the card type. The last row had an empty text, so Amex can only
    // come from this call.
    formatter.indexInFormattedString(1, "378282246310005");
    EXPECT_EQ(formatter.currCardType()->name().value_or(""), "Amex") << "the card type is set again";
}

TEST(CardNumberFormatterTest, CaretStaysBesideTheSameDigitWhileTyping) {
    // Each row: the field's grouped text, the caret in it, and the edited digits; the caret must land
    // after the same digit in the regrouped text.
    auto formatter = sharedFormatter();
    const struct {
        const char* what;
        const char* shown;
        std::int32_t caret;
        const char* edited;
        std::int32_t landing;
    } rows[] = {
        {"a digit typed at the end", "1234-5678", 9, "123456789", 11},
        {"a digit inserted after the second", "1234-5678", 2, "12x345678", 3},
        {"a digit deleted in the second group", "1234-5678", 7, "1234578", 6},
        {"the separator deleted", "1234-5", 5, "12345", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string edited = row.edited;
        // The 9 put in for x keeps the first digit 1, so the number still matches no type and is
        // grouped by fours.
        if (auto x = edited.find('x'); x != std::string::npos) edited[x] = '9';
        const auto before = formatter.indexInUnformattedString(row.caret, row.shown);
        const auto oldDigits = static_cast<std::int32_t>(formatter.unformat(row.shown).size());
        // The caret moves by as many digits as the edit added or took away. With the caret at 7 in
        // "1234-5678" there are 6 digits before it; going from 8 digits to 7 makes that 5, and the
        // fifth digit of "1234-578" ends at offset 6.
        const auto after = before + static_cast<std::int32_t>(edited.size()) - oldDigits;
        EXPECT_EQ(formatter.indexInFormattedString(after, edited), row.landing);
    }
}

// Rewriting a field in place: the caret stays after the same digit. Letters stand for the digits of a
// number that matches no type (first digit 1, groups of four).
TEST(CardNumberFormatterTest, RewritesAFieldKeepingTheCaret) {
    // The edited text may still hold separators from the old grouping, as in "12x34-5678", where
    // they no longer stand at the right places. They are taken out before the digits are grouped
    // again.
    const struct {
        const char* what;
        const char* shown;
        std::int64_t caret;  // -1: the field is not editing, so it has no selection
        const char* edited;
        const char* text;
        std::int64_t caretAfter;
    } rows[] = {
        {"a digit typed at the end", "1234-5678", 9, "1234-56789", "1234-5678-9", 11},
        {"a digit typed after the second", "1234-5678", 2, "12x34-5678", "12x3-4567-8", 3},
        {"a digit deleted before the caret", "1234-5678", 7, "1234-578", "1234-578", 6},
        {"a separator deleted: the caret moves over it", "1234-5", 5, "12345", "1234-5", 4},
        {"digits beyond the grouping: the caret goes to the start", "3622-720627-1667", 16, "362272062716679",
         "3622-720627-1667", 0},
        {"no selection: only the text is set", "1234", -1, "12345", "1234-5", -1},
        {"the first digit typed into an empty field", "", 0, "4", "4", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto window = std::make_shared<platform::Window>();
        // A field can take the focus only inside a window, so the window is shown and the field
        // added before becomeFirstResponder.
        window->makeKeyAndVisible();
        auto field = std::make_shared<platform::TextField>();
        window->addSubview(field);
        if (row.caret >= 0) {
            ASSERT_TRUE(field->becomeFirstResponder());
        }
        // The text goes in before the selection, because the caret offset has to lie within it.
        field->setText(row.shown);
        if (row.caret >= 0) {
            ASSERT_TRUE(field->selectRange(row.caret, 0));
        }
        auto formatter = sharedFormatter();
        std::string edited = row.edited;
        // x stands for a digit that keeps the number's type.
        for (auto& c : edited)
            if (c == 'x') c = '9';
        std::string expected = row.text;
        for (auto& c : expected)
            if (c == 'x') c = '9';
        // The field must still show the old text and caret here, since they give the number of
        // digits before the caret; the edited text is passed beside it.
        formatter.formatIntextfield(edited, field);
        EXPECT_EQ(field->text(), expected);
        const auto range = field->selectedRange();
        // A missing selection is turned into -1, the value the table uses for a field that is not
        // being edited.
        EXPECT_EQ(range ? range->location : -1, row.caretAfter);
        // Ends editing before the next row makes its own window and field.
        window->endEditing(true);
    }
}

}  // namespace
}  // namespace obrix
