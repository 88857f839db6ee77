/*
 * Plays typed, pasted, selected and deleted steps on a card number field and checks the grouped
 * text, the caret, the colour and the reports. Each row gets its own field, with the card types it
 * starts with or a register of three, and a Reports object whose log also takes the
 * delete-backward callback. A refused edit makes no report, so the colour is what shows it: red
 * for refused input as well as for a full number that fails the Luhn test. Two further tests cover
 * starting values and text set by the owner.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/FieldSteps.h"
#include "CardEntry/CustomView/NumberInputTextField.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/Visa.h"

namespace obrix {
namespace {

using namespace test;

class Reports : public NumberInputTextFieldDelegate {
public:
    std::vector<std::string> log;
    void numberInputTextFieldDidComplete(const std::shared_ptr<NumberInputTextField>&) override {
        log.push_back("complete");
    }
    void numberInputTextFieldDidChangeText(const std::shared_ptr<NumberInputTextField>& field) override {
        log.push_back("change");
        // The new text is set before the change is reported.
        lastText = field->text();
    }
    std::string lastText;
};

enum class Shade { Base, Red, Default };
// Shared leaves the register the field was made with; CardForm puts in one that knows Visa,
// MasterCard and American Express alone.
enum class Types { Shared, CardForm };

const char* name(Shade shade) {
    switch (shade) {
        case Shade::Base: return "base";
        case Shade::Red: return "red";
        default: return "default";
    }
}

Shade shadeOf(const platform::TextField& field) {
    if (platform::sameColor(field.textColor(), platform::Color::darkGrayColor())) return Shade::Base;
    if (platform::sameColor(field.textColor(), platform::Color::redColor())) return Shade::Red;
    return Shade::Default;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";
// Passes the Luhn test: from the right every second digit is doubled, giving 8 for the 4 and 14
// for seven 1s, and the eight digits left alone add 8, together 30. A last digit of 2 makes it 31,
// no multiple of ten.
const std::string kVisa = "4111111111111111";
const std::string kVisaBadLuhn = "4111111111111112";

struct Row {
    const char* what;
    Types types;
    std::vector<Step> steps;
    std::string text;
    std::int64_t caret;  // -1: no selection
    Shade shade;
    std::string reports;
};

// Typed sequences on a real card number field: text, caret, colour and the reports in order.
TEST(NumberInputTextFieldTest, TypedSequences) {
    const std::string sixteenChanges = repeated("change", 16);
    // Caret positions count the separators. In 1234-5678 position 7 lies after the 6, so a delete
    // there leaves 1234-578 with the caret at 6. After an edit the digits before the caret are
    // what count: 9 typed over the separator makes five digits up to the caret, and in 1234-9567-8
    // the fifth digit ends at position 6. Typing 34 over the five characters from position 2 puts
    // four digits before the caret, which is position 4, in front of the separator.
    const std::vector<Row> rows = {
        {"a valid Visa typed digit by digit", Types::Shared, typeEach(kVisa), "4111-1111-1111-1111", 19, Shade::Base,
         sixteenChanges + " complete"},
        {"a seventeenth digit on the complete number", Types::Shared, typeEach(kVisa + "1"), "4111-1111-1111-1111", 19,
         Shade::Base, sixteenChanges + " complete complete"},
        {"a number failing the Luhn test turns red", Types::Shared, typeEach(kVisaBadLuhn), "4111-1111-1111-1112", 19,
         Shade::Red, sixteenChanges},
        {"a seventeenth digit after a failing number is refused", Types::Shared, typeEach(kVisaBadLuhn + "1"),
         "4111-1111-1111-1112", 19, Shade::Red, sixteenChanges},
        {"five digits show a separator", Types::Shared, typeEach("41111"), "4111-1", 6, Shade::Base,
         repeated("change", 5)},
        {"a letter changes nothing and turns red", Types::Shared, {type("4"), type("a")}, "4", 1, Shade::Red, "change"},
        {"a pasted number with spaces is refused", Types::Shared, {paste("4111 1111")}, "", 0, Shade::Red, ""},
        {"a pasted number in groups is refused", Types::Shared, {paste("4111-1111")}, "", 0, Shade::Red, ""},
        {"a minus sign is refused", Types::Shared, {type("-")}, "", 0, Shade::Red, ""},
        {"an emoji is refused", Types::Shared, {type("4"), type(kEmoji)}, "4", 1, Shade::Red, "change"},
        {"Arabic-Indic digits are refused", Types::Shared, {paste("\xD9\xA4\xD9\xA1")}, "", 0, Shade::Red, ""},
        {"full-width digits are refused", Types::Shared, {paste("\xEF\xBC\x94")}, "", 0, Shade::Red, ""},
        {"a 10,000-digit paste is too long and refused", Types::Shared, {paste(std::string(10000, '4'))}, "", 0,
         Shade::Red, ""},
        {"deleting the only digit empties the field", Types::Shared, {type("4"), del()}, "", 0, Shade::Base,
         "change emptied change"},
        {"delete in an empty field", Types::Shared, {del()}, "", 0, Shade::Default, ""},
        {"a digit typed inside a group keeps the caret after it", Types::Shared,
         typeEach("12345678") + std::vector{select(2), type("9")}, "1293-4567-8", 3, Shade::Base,
         repeated("change", 9)},
        {"a digit deleted inside a group", Types::Shared, typeEach("12345678") + std::vector{select(7), del()},
         "1234-578", 6, Shade::Base, repeated("change", 9)},
        {"deleting a separator moves the caret over it", Types::Shared,
         typeEach("12345") + std::vector{select(5), del()}, "1234-5", 4, Shade::Base, repeated("change", 6)},
        // Over a selection the caret counts the digits before it plus the digits typed.
        {"a selection replaced by a digit", Types::Shared,
         typeEach("41111111") + std::vector{select(5, 4), type("2")}, "4111-2", 6, Shade::Base,
         repeated("change", 9)},
        {"the last group retyped", Types::Shared, typeEach("41111111") + std::vector{select(5, 4)} + typeEach("2345"),
         "4111-2345", 9, Shade::Base, repeated("change", 12)},
        {"the first group retyped", Types::Shared, typeEach("41111111") + std::vector{select(0, 4)} + typeEach("4321"),
         "4321-1111", 4, Shade::Base, repeated("change", 12)},
        {"a group pasted over the first", Types::Shared,
         typeEach("12345678") + std::vector{select(0, 4), paste("9999")}, "9999-5678", 4, Shade::Base,
         repeated("change", 9)},
        {"a selected group deleted, then typed again", Types::Shared,
         typeEach("41111111") + std::vector{select(5, 4), del()} + typeEach("22"), "4111-22", 7, Shade::Base,
         repeated("change", 11)},
        {"a selection across the separator deleted, then typed again", Types::Shared,
         typeEach("12345678") + std::vector{select(2, 5), del()} + typeEach("34"), "1234-78", 4, Shade::Base,
         repeated("change", 11)},
        {"a digit typed over the separator", Types::Shared, typeEach("12345678") + std::vector{select(4, 1), type("9")},
         "1234-9567-8", 6, Shade::Base, repeated("change", 9)},
        {"a selection past the end is refused", Types::Shared, typeEach("4111") + std::vector{select(2, 9), type("2")},
         "4111-2", 6, Shade::Base, repeated("change", 5)},
        {"an American Express number in groups of 4, 6 and 5", Types::CardForm, typeEach("378282246310005"),
         "3782-822463-10005", 17, Shade::Base, repeated("change", 15) + " complete"},
        {"Dinners Club is checked as unknown but grouped 4-6-4", Types::CardForm, typeEach("36227206271667"),
         "3622-720627-1667", 16, Shade::Base, repeated("change", 14)},
        {"a fifteenth Dinners Club digit is dropped and the caret goes to the start", Types::CardForm,
         typeEach("362272062716679"), "3622-720627-1667", 0, Shade::Base, repeated("change", 15)},
        {"Discover groups 4-4-4-4 and completes as unknown, of the same length", Types::CardForm,
         typeEach("6011111111111117"), "6011-1111-1111-1117", 19, Shade::Base, sixteenChanges + " complete"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Screen screen;
        auto field = StylizedTextField::fromStoryboard<NumberInputTextField>();
        screen.window->addSubview(field);
        // Gray differs from both red and the untouched colour, so shadeOf can tell the three
        // apart. Setting the base does not colour the text at once: a delete in an empty field
        // still ends as Default.
        field->setTextColorBase(platform::Color::darkGrayColor());
        // Neither Discover nor Dinners Club is in this register, so their numbers are checked as
        // an unknown card of 16 digits. The 16-digit Discover number therefore completes, while
        // the 14 digits of Dinners Club bring no "complete".
        if (row.types == Types::CardForm)
            field->setCardTypeRegister(std::make_shared<CardTypeRegister>(CardTypeRegister::CardTypeList{
                std::make_shared<Visa>(), std::make_shared<MasterCard>(), std::make_shared<AmericanExpress>()}));
        auto reports = std::make_shared<Reports>();
        field->setNumberInputTextFieldDelegate(reports);
        field->setDeleteBackwardCallback([&](const auto&) { reports->log.push_back("emptied"); });
        run(*field, row.steps);
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(caretOf(*field), row.caret);
        // One side is a std::string so that the characters are compared; two const char pointers
        // would be compared by address.
        EXPECT_EQ(name(shadeOf(*field)), std::string(name(row.shade)));
        EXPECT_EQ(joined(reports->log), row.reports);
        EXPECT_EQ(field->cardNumber(), field->rawValue());
        // The test for an empty log comes first since back() on an empty vector is undefined. A
        // log that ends in "complete" skips the check.
        if (!reports->log.empty() && reports->log.back() == "change") {
            EXPECT_EQ(reports->lastText, field->text());
        }
    }
}

TEST(NumberInputTextFieldTest, MadeAsTheStoryboardMakesIt) {
    auto field = StylizedTextField::fromStoryboard<NumberInputTextField>();
    EXPECT_EQ(field->delegate(), field);
    EXPECT_EQ(field->cardTypeRegister(), CardTypeRegister::sharedCardTypeRegister());
    EXPECT_EQ(field->cardNumberSeparator(), std::optional<std::string>("-"));
    EXPECT_EQ(field->textColorBase(), nullptr);
    // Red is fixed for this field, so the new colour has no effect, whereas the month field takes
    // it over.
    field->setInvalidColor(platform::Color::blueColor());
    EXPECT_TRUE(platform::sameColor(field->invalidColor(), platform::Color::redColor()));
    field->setText("4111-11");
    // The number is derived from the text by dropping separators: 4111-11 gives 411111, and
    // setting 999 leaves both as they were.
    field->setCardNumber("999");
    EXPECT_EQ(field->cardNumber(), "411111");
    EXPECT_EQ(field->text(), "4111-11");
    EXPECT_TRUE(field->isNumeric(""));
    // isNumeric takes digits of other scripts too, so it is not what keeps Arabic-Indic digits out
    // in the typed rows.
    EXPECT_TRUE(field->isNumeric("\xD9\xA4"));
    EXPECT_FALSE(field->isNumeric("4a"));
}

// setText takes the owner's text as it is, space included. An edit is judged on the whole
// resulting text, so a plain 1 is refused because "41 11" still holds the space, and only the
// colour changes.
TEST(NumberInputTextFieldTest, AnOwnersTextWithOtherCharactersRefusesEditsThatKeepThem) {
    Screen screen;
    auto field = StylizedTextField::fromStoryboard<NumberInputTextField>();
    screen.window->addSubview(field);
    field->setText("41 1");
    field->typeText("1");
    EXPECT_EQ(field->text(), "41 1");
    EXPECT_TRUE(platform::sameColor(field->textColor(), platform::Color::redColor()));
}

}  // namespace
}  // namespace obrix
