/*
 * Plays typed, pasted, selected and deleted steps on month, year and security code fields and
 * checks what is left: the text, the caret and the reports in order. For a row of the table, make
 * builds the field, the field joins a window, and a Reports delegate and a delete-backward
 * callback are attached before run applies the steps. Both write to the same log, which is joined
 * into one string and compared with the row. The later tests call the fields directly, for
 * starting values, for setText with nothing in it, and for the month's split, autocomplete and
 * isInputValid.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CardEntry/CustomView/CVCInputTextField.h"
#include "CardEntry/CustomView/MonthInputTextField.h"
#include "CardEntry/CustomView/YearInputTextField.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/UnknownCard.h"
#include "support/FieldSteps.h"

namespace obrix {
namespace {

using namespace test;

// Writes every report, and the delete-backward callback, into one log in the order they came.
class Reports : public CardInfoTextFieldDelegate {
public:
    std::vector<std::string> log;
    // The prefix names the report and the text follows the colon, so a report with empty text
    // still leaves a visible entry. Long texts are shortened by shown, which is why a row can
    // expect "overflow:<9998 bytes>" in place of the digits.
    void textFieldDidEnterValidInfo(const std::shared_ptr<platform::TextField>&, const std::string& text) override {
        log.push_back("valid:" + shown(text));
    }
    void textFieldDidEnterPartiallyValidInfo(const std::shared_ptr<platform::TextField>&,
                                             const std::string& text) override {
        log.push_back("partial:" + shown(text));
    }
    void textFieldDidEnterOverflowInfo(const std::shared_ptr<platform::TextField>&, const std::string& text) override {
        log.push_back("overflow:" + shown(text));
    }
};

// The four CVC kinds build the same field class and differ in the card type it holds: the one it
// starts with, American Express, UnknownCard or null.
enum class Kind { Month, Year, CVC, CVCAmex, CVCUnknown, CVCNoType };

// Builds a new field on each call. CVC keeps the card type the field was made with and so has no
// line of its own below; a kind added to the enum without a case here would come out as a plain
// CVC field.
std::shared_ptr<DetailInputText> make(Kind kind) {
    switch (kind) {
        case Kind::Month: return StylizedTextField::fromStoryboard<MonthInputTextField>();
        case Kind::Year: return StylizedTextField::fromStoryboard<YearInputTextField>();
        default: break;
    }
    auto field = StylizedTextField::fromStoryboard<CVCInputTextField>();
    if (kind == Kind::CVCAmex) field->setCardType(std::make_shared<AmericanExpress>());
    if (kind == Kind::CVCUnknown) field->setCardType(std::make_shared<UnknownCard>());
    if (kind == Kind::CVCNoType) field->setCardType(nullptr);
    return field;
}

// UTF-8 bytes of a character beyond the 16-bit range, which takes two units in UTF-16. Pasting
// "12" and this into a three-character code leaves room for one unit, and the row expects "12"
// with the whole emoji as overflow, not half of it.
const std::string kEmoji = "\xF0\x9F\x98\x80";
// A digit to Unicode but not one of ASCII 0 to 9; the rows using this or the next constant expect
// an empty field and no report.
const std::string kArabicFive = "\xD9\xA5";
const std::string kFullWidthFive = "\xEF\xBC\x95";

struct Row {
    const char* what;
    Kind kind;
    std::vector<Step> steps;
    std::string text;
    std::int64_t caret;  // -1: no selection
    std::string reports;
};

// Typed sequences on real fields: the text, the caret and every report in order after each sequence.
// The fields never colour themselves; their text keeps the default colour throughout.
TEST(DetailInputTextTest, TypedSequences) {
    // A refused edit leaves the text and adds no report: 1 then 3 would be 13, so the month keeps
    // "1" and the log stops at partial:1. There the caret becomes -1 and the next character goes
    // to the end, so a 2 still makes 12. An edit over a selection is judged on the resulting text:
    // 0 over the first digit of 12 gives 02, while 3 in the same place gives 32 and is refused.
    // select takes a start and a length, so select(1, 1) covers the second character.
    const std::vector<Row> rows = {
        // Month.
        {"month: 5 is completed to 05", Kind::Month, {type("5")}, "05", 2, "valid:05"},
        {"month: 1 is a beginning, 12 complete", Kind::Month, {type("1"), type("2")}, "12", 2, "partial:1 valid:12"},
        {"month: a third digit overflows and the caret stays", Kind::Month, typeEach("123"), "12", 2,
         "partial:1 valid:12 valid:12 overflow:3"},
        {"month: 13 is refused and the selection goes", Kind::Month, typeEach("13"), "1", -1, "partial:1"},
        {"month: typing after the refusal goes to the end", Kind::Month, typeEach("13") + typeEach("2"), "12", 2,
         "partial:1 valid:12"},
        {"month: deleting back to empty runs the callback", Kind::Month, typeEach("12") + std::vector{del(), del()}, "",
         0, "partial:1 valid:12 partial:1 emptied partial:"},
        {"month: 0 then 0 is refused", Kind::Month, typeEach("00"), "0", -1, "partial:0"},
        {"month: 0 then 9 is complete", Kind::Month, typeEach("09"), "09", 2, "partial:0 valid:09"},
        {"month: pasting 1225 keeps 12", Kind::Month, {paste("1225")}, "12", 1, "valid:12 overflow:25"},
        {"month: typing over a selection", Kind::Month, typeEach("12") + std::vector{select(0, 2), type("0")}, "0", 1,
         "partial:1 valid:12 partial:0"},
        // Over a selection the caret follows what was typed, so a retyped value comes out as typed.
        {"month: 12 retyped as 05", Kind::Month, typeEach("12") + std::vector{select(0, 2)} + typeEach("05"), "05", 2,
         "partial:1 valid:12 partial:0 valid:05"},
        {"month: 12 retyped as 5 is completed", Kind::Month, typeEach("12") + std::vector{select(0, 2), type("5")}, "05",
         2, "partial:1 valid:12 valid:05"},
        {"month: the first digit retyped", Kind::Month, typeEach("12") + std::vector{select(0, 1), type("0")}, "02", 1,
         "partial:1 valid:12 valid:02"},
        {"month: the last digit retyped", Kind::Month, typeEach("10") + std::vector{select(1, 1), type("1")}, "11", 2,
         "partial:1 valid:10 valid:11"},
        {"month: a selection deleted", Kind::Month, typeEach("12") + std::vector{select(1, 1), del()}, "1", 1,
         "partial:1 valid:12 partial:1"},
        {"month: a refused retype keeps the text", Kind::Month, typeEach("12") + std::vector{select(0, 1), type("3")},
         "12", 1, "partial:1 valid:12"},
        {"month: a selection past the end is refused", Kind::Month, {type("1"), select(1, 5), type("1")}, "11", 2,
         "partial:1 valid:11"},
        {"month: a letter", Kind::Month, {type("a")}, "", -1, ""},
        {"month: white space", Kind::Month, {type(" ")}, "", -1, ""},
        {"month: a minus sign", Kind::Month, {type("-")}, "", -1, ""},
        {"month: an emoji", Kind::Month, {type(kEmoji)}, "", -1, ""},
        {"month: an Arabic-Indic digit", Kind::Month, {type(kArabicFive)}, "", -1, ""},
        {"month: a full-width digit", Kind::Month, {type(kFullWidthFive)}, "", -1, ""},
        {"month: a letter after a digit keeps the digit", Kind::Month, {type("1"), type("a")}, "1", -1, "partial:1"},
        {"month: a 10,000-digit paste keeps two", Kind::Month, {paste(std::string(10000, '1'))}, "11", 1,
         "valid:11 overflow:<9998 bytes>"},
        {"month: delete in an empty field", Kind::Month, {del()}, "", 0, ""},
        // Year.
        {"year: 0 is a beginning, 05 complete", Kind::Year, typeEach("05"), "05", 2, "partial:0 valid:05"},
        {"year: 00 is refused at its second digit", Kind::Year, typeEach("00"), "0", -1, "partial:0"},
        {"year: pasting 2030 keeps 20 with the caret at 1", Kind::Year, {paste("2030")}, "20", 1,
         "valid:20 overflow:30"},
        {"year: a third digit overflows", Kind::Year, typeEach("279"), "27", 2, "partial:2 valid:27 valid:27 overflow:9"},
        {"year: only the leading digits count, so 1a is a complete year 1", Kind::Year, {type("1"), type("a")}, "1a", 2,
         "partial:1 valid:1a"},
        {"year: a minus sign", Kind::Year, {type("-"), type("5")}, "5", 1, "partial:5"},
        {"year: an emoji", Kind::Year, {type(kEmoji)}, "", -1, ""},
        {"year: an Arabic-Indic digit", Kind::Year, {type(kArabicFive)}, "", -1, ""},
        {"year: deleting the last digit", Kind::Year, {type("2"), del()}, "", 0, "partial:2 emptied partial:"},
        {"year: 27 retyped as 31", Kind::Year, typeEach("27") + std::vector{select(0, 2)} + typeEach("31"), "31", 2,
         "partial:2 valid:27 partial:3 valid:31"},
        {"year: 27 retyped as 05", Kind::Year, typeEach("27") + std::vector{select(0, 2)} + typeEach("05"), "05", 2,
         "partial:2 valid:27 partial:0 valid:05"},
        // Security code.
        {"code: three digits for the plain type", Kind::CVC, typeEach("1234"), "123", 3,
         "partial:1 partial:12 valid:123 valid:123 overflow:4"},
        {"code: a letter is refused", Kind::CVC, {type("1"), type("a")}, "1", -1, "partial:1"},
        {"code: 123 retyped as 456", Kind::CVC, typeEach("123") + std::vector{select(0, 3)} + typeEach("456"), "456", 3,
         "partial:1 partial:12 valid:123 partial:4 partial:45 valid:456"},
        {"code: the last two digits retyped", Kind::CVC, typeEach("123") + std::vector{select(1, 2)} + typeEach("98"),
         "198", 3, "partial:1 partial:12 valid:123 partial:19 valid:198"},
        {"code: the middle digit retyped", Kind::CVC, typeEach("123") + std::vector{select(1, 1), type("9")}, "193", 2,
         "partial:1 partial:12 valid:123 valid:193"},
        {"code: a selection deleted", Kind::CVC, typeEach("123") + std::vector{select(1, 2), del()}, "1", 1,
         "partial:1 partial:12 valid:123 partial:1"},
        {"code: four Amex digits retyped", Kind::CVCAmex, typeEach("1234") + std::vector{select(0, 4)} + typeEach("9876"),
         "9876", 4, "partial:1 partial:12 partial:123 valid:1234 partial:9 partial:98 partial:987 valid:9876"},
        {"code: white space is refused", Kind::CVC, {type(" ")}, "", -1, ""},
        {"code: a full-width digit is refused", Kind::CVC, {type(kFullWidthFive)}, "", -1, ""},
        {"code: four digits for American Express", Kind::CVCAmex, typeEach("1234"), "1234", 4,
         "partial:1 partial:12 partial:123 valid:1234"},
        {"code: every character overflows a code of length 0", Kind::CVCUnknown, {type("5")}, "", 0,
         "emptied valid: overflow:5"},
        {"code: without a card type nothing but the empty text", Kind::CVCNoType, {type("1")}, "", -1, ""},
        {"code: a 10,000-digit paste keeps three", Kind::CVC, {paste(std::string(10000, '7'))}, "777", 1,
         "valid:777 overflow:<9997 bytes>"},
        {"code: a pasted emoji after two digits is cut before the pair", Kind::CVC, {paste("12" + kEmoji)}, "12", 1,
         "partial:12 overflow:" + kEmoji},
        // A NUL is a character like any other: never a place where the text ends.
        {"code: a pasted NUL is refused whole", Kind::CVC, {paste(std::string("1\0" "2", 3))}, "", -1, ""},
        {"code: a typed NUL is refused", Kind::CVC, {type("1"), type(std::string(1, '\0'))}, "1", -1, "partial:1"},
        {"year: a NUL after a digit stands as a letter does", Kind::Year, {paste(std::string("1\0", 2))},
         std::string("1\0", 2), 1, std::string("valid:1\0", 8)},
    };
    // Screen, field and log are made anew in each pass, so text, selection or card type left by
    // one row cannot affect the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Screen screen;
        auto field = make(row.kind);
        screen.window->addSubview(field);
        auto reports = std::make_shared<Reports>();
        field->setCardInfoTextFieldDelegate(reports);
        // Captures by reference: a copy of field stored in the field's own callback would make it
        // own itself and never be freed. The locals outlive the steps, as run finishes within the
        // same pass.
        field->setDeleteBackwardCallback([&](const std::shared_ptr<StylizedTextField>& emptied) {
            EXPECT_EQ(emptied, field);
            reports->log.push_back("emptied");
        });
        // Comes after the delegate and the callback are set; steps applied earlier would change
        // the text without leaving entries in the log.
        run(*field, row.steps);
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(caretOf(*field), row.caret);
        EXPECT_EQ(joined(reports->log), row.reports);
        EXPECT_TRUE(platform::sameColor(field->textColor(), platform::Color::blackColor()));
    }
}

TEST(DetailInputTextTest, MadeAsTheStoryboardMakesThem) {
    auto month = StylizedTextField::fromStoryboard<MonthInputTextField>(platform::Rect(1, 2, 3, 4));
    EXPECT_EQ(month->frame(), platform::Rect(1, 2, 3, 4));
    EXPECT_EQ(month->delegate(), month);
    EXPECT_TRUE(platform::sameColor(month->invalidColor(), platform::Color::redColor()));
    month->setInvalidColor(platform::Color::blueColor());
    EXPECT_TRUE(platform::sameColor(month->invalidColor(), platform::Color::blueColor()));
    EXPECT_EQ(month->cornerRadius(), std::nullopt);
    EXPECT_EQ(month->expectedInputLength(), 2);
    auto code = StylizedTextField::fromStoryboard<CVCInputTextField>();
    // Asserted, not expected, because the next lines dereference the pointer and a null one would
    // end the whole test program.
    ASSERT_NE(code->cardType(), nullptr);
    EXPECT_EQ(code->cardType()->CVCLength(), 3);
    EXPECT_EQ(code->cardType()->name(), std::nullopt);
    EXPECT_EQ(code->expectedInputLength(), 3);
    // Without a type the expected length stays 3, but that alone does not admit input: the
    // CVCNoType row shows a single digit being refused.
    code->setCardType(nullptr);
    EXPECT_EQ(code->expectedInputLength(), 3);
}

// Missing text and empty text are the same to setText: both leave text() as "" and both count as
// emptying the field.
TEST(DetailInputTextTest, SettingTheEmptyTextRunsTheCallback) {
    for (const auto& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(value ? "empty text" : "no text");
        auto year = StylizedTextField::fromStoryboard<YearInputTextField>();
        year->setText(value);  // no callback set: only emptied
        EXPECT_EQ(year->text(), "");
        int calls = 0;
        // Set after the first emptying, so the count starts from a field that is already empty.
        // Putting in 27 adds nothing and the second emptying adds one, hence a total of 1.
        year->setDeleteBackwardCallback([&](const auto&) { ++calls; });
        year->setText("27");
        year->setText(value);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(year->needsDisplay());
    }
}

// Types digits that would give partial, valid and overflow reports with nobody to receive them.
// The cut to two digits has to happen all the same.
TEST(DetailInputTextTest, ReportsWithoutADelegateGoNowhere) {
    Screen screen;
    auto month = StylizedTextField::fromStoryboard<MonthInputTextField>();
    screen.window->addSubview(month);
    run(*month, typeEach("123"));
    EXPECT_EQ(month->text(), "12");
}

TEST(DetailInputTextTest, SplitAndCompletion) {
    auto month = StylizedTextField::fromStoryboard<MonthInputTextField>();
    // split gives two parts even when nothing is left over, so the second can be read without
    // checking the size. The cut falls at the expected length: 1234 becomes 12 and 34.
    EXPECT_EQ(month->split("1"), (std::vector<std::string>{"1", ""}));
    EXPECT_EQ(month->split("1234"), (std::vector<std::string>{"12", "34"}));
    // A lone 1 stays open because 10, 11 and 12 begin with it; 9 begins no month, so it becomes
    // 09. Text that is not a number comes back as it was.
    EXPECT_EQ(month->autocomplete("1"), "1");
    EXPECT_EQ(month->autocomplete("9"), "09");
    EXPECT_EQ(month->autocomplete("a"), "a");
    EXPECT_EQ(month->autocomplete("10"), "10");
    // The month table with true (a beginning) and false (complete).
    const struct {
        // A lone 2 fails both tests although typing 5 into the field succeeds: such a digit is
        // accepted in its completed form, 05. A full value such as 12 also passes as a beginning.
        const char* text;
        bool beginning;
        bool complete;
    } rows[] = {{"", true, false},   {"0", true, false},   {"1", true, false},   {"2", false, false},
                {"01", true, true},  {"12", true, true},   {"00", false, false}, {"13", false, false},
                {"1a", false, false}, {" 1", false, false}, {"-1", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(month->isInputValid(row.text, true), row.beginning);
        EXPECT_EQ(month->isInputValid(row.text, false), row.complete);
    }
}

}  // namespace
}  // namespace obrix
