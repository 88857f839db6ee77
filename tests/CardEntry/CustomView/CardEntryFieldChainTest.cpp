#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/UI/ViewTreeDump.h>

#include "CardEntry/CustomView/CVCInputTextField.h"
#include "support/FieldSteps.h"
#include "CardEntry/CustomView/MonthInputTextField.h"
#include "CardEntry/CustomView/NumberInputTextField.h"
#include "CardEntry/CustomView/YearInputTextField.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/Visa.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UI/Toolbar.h"

namespace obrix {
namespace {

using namespace test;
using platform::Rect;

// Stands where the card form will: makes the four fields through the storyboard's path, chains them
// by their callbacks and moves the focus on their reports, so the fields are tried as they will be
// used, focus changes in the middle of an edit included.
class FormStandIn : public NumberInputTextFieldDelegate,
                    public CardInfoTextFieldDelegate,
                    public std::enable_shared_from_this<FormStandIn> {
public:
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<NumberInputTextField> number = StylizedTextField::fromStoryboard<NumberInputTextField>(Rect(16, 80, 343, 40));
    std::shared_ptr<MonthInputTextField> month = StylizedTextField::fromStoryboard<MonthInputTextField>(Rect(16, 140, 80, 40));
    std::shared_ptr<YearInputTextField> year = StylizedTextField::fromStoryboard<YearInputTextField>(Rect(106, 140, 80, 40));
    std::shared_ptr<CVCInputTextField> code = StylizedTextField::fromStoryboard<CVCInputTextField>(Rect(196, 140, 80, 40));
    std::shared_ptr<platform::Toolbar> toolbar = std::make_shared<platform::Toolbar>();
    // Reports in the order they arrive, so a test can check the sequence of events as well as the
    // final texts.
    std::vector<std::string> log;

    // Kept out of construction because shared_from_this needs a shared pointer that already owns
    // the object; the form must therefore be made with make_shared before this is called.
    void setUp() {
        window->makeKeyAndVisible();
        for (const std::shared_ptr<platform::TextField>& field :
             std::vector<std::shared_ptr<platform::TextField>>{number, month, year, code}) {
            field->setKeyboardType(platform::KeyboardTypeNumberPad);
            field->setTextColor(platform::Color::darkGrayColor());
            field->layer().setBorderColor(platform::Color::darkGrayColor());
            field->layer().setBorderWidth(0.5);
            field->layer().setCornerRadius(8);
            field->setInputAccessoryView(toolbar);
            window->addSubview(field);
        }
        auto self = shared_from_this();
        number->setTextColorBase(platform::Color::darkGrayColor());
        // The separator becomes part of the field's text, which is why the tests expect
        // "4111-1111-1111-1111" after typing bare digits.
        number->setCardNumberSeparator("-");
        number->setNumberInputTextFieldDelegate(self);
        // The number field recognises card types through this register, and the form later asks
        // the same register which type the finished number belongs to.
        number->setCardTypeRegister(std::make_shared<CardTypeRegister>(CardTypeRegister::CardTypeList{
            std::make_shared<Visa>(), std::make_shared<MasterCard>(), std::make_shared<AmericanExpress>()}));
        month->setCardInfoTextFieldDelegate(self);
        year->setCardInfoTextFieldDelegate(self);
        code->setCardInfoTextFieldDelegate(self);
        // Each emptied field hands the focus back to the one before it; the callbacks hold the other
        // fields weakly, as the form's outlets do.
        number->setDeleteBackwardCallback([](const auto&) {});
        month->setDeleteBackwardCallback(focus(number));
        year->setDeleteBackwardCallback(focus(month));
        code->setDeleteBackwardCallback(focus(year));
        toolbar->sizeToFit();
        toolbar->setItems({platform::BarButtonItem::flexibleSpace(),
                           platform::BarButtonItem::withSystemItem(platform::BarButtonSystemItemDone, self,
                                                                   &FormStandIn::done)});
    }

    // Makes a callback that moves the focus to the given field. If that field is already gone, the
    // focus stays where it is.
    template <class Field>
    static StylizedTextField::DeleteBackwardCallback focus(const std::shared_ptr<Field>& field) {
        return [weak = std::weak_ptr<Field>(field)](const auto&) {
            if (auto f = weak.lock()) f->becomeFirstResponder();
        };
    }

    // The log entry tells a close by the toolbar button apart from the close that follows a
    // complete security code.
    void done(const std::shared_ptr<platform::Object>&) {
        log.push_back("done");
        window->endEditing(true);
    }

    // Runs in the middle of the keystroke that completes the number, so the next character typed
    // already lands in the month field.
    void numberInputTextFieldDidComplete(const std::shared_ptr<NumberInputTextField>& field) override {
        log.push_back("number complete");
        month->becomeFirstResponder();
        // The card type decides how many digits the security code takes, so it must be set before
        // typing reaches that field; the month and year still lie between.
        code->setCardType(field->cardTypeRegister()->CardTypeFind(field->cardNumber()));
    }
    void numberInputTextFieldDidChangeText(const std::shared_ptr<NumberInputTextField>&) override {}
    // Month leads to year and year to the security code. A valid security code ends editing, so
    // further characters find no focused field.
    void textFieldDidEnterValidInfo(const std::shared_ptr<platform::TextField>& field, const std::string& text) override {
        log.push_back(field->className() + " valid " + text);
        if (field == month) year->becomeFirstResponder();
        else if (field == year) code->becomeFirstResponder();
        else window->endEditing(true);
    }
    void textFieldDidEnterPartiallyValidInfo(const std::shared_ptr<platform::TextField>&, const std::string&) override {}
    void textFieldDidEnterOverflowInfo(const std::shared_ptr<platform::TextField>& field, const std::string& text) override {
        log.push_back(field->className() + " overflow " + text);
    }

    // The payer types each character into whichever field has the focus, as a keyboard does.
    void typeIntoFocus(const std::string& text) {
        // The first responder is looked up again for each character, since the one before may have
        // moved the focus. With nothing focused, the character is dropped.
        for (char c : text)
            if (auto field = std::dynamic_pointer_cast<platform::TextField>(window->firstResponder()))
                field->typeText(std::string(1, c));
    }
    // Looks up the focus before each deletion too, so one run of deletions can cross from an
    // emptied field into the one before it.
    void deleteInFocus(int times) {
        for (int i = 0; i < times; ++i)
            if (auto field = std::dynamic_pointer_cast<platform::TextField>(window->firstResponder()))
                field->deleteBackward();
    }
    std::string focused() const {
        auto responder = window->firstResponder();
        return responder ? responder->className() : "none";
    }
};

// Goes forward through the fields by typing, part of the way back by deleting, and then closes the
// keyboard from the toolbar.
TEST(CardEntryFieldChainTest, TheFocusMovesFieldByFieldAndBack) {
    auto form = std::make_shared<FormStandIn>();
    form->setUp();
    std::vector<std::string> keyboard;
    auto center = platform::NotificationCenter::defaultCenter();
    auto onShow = center->addObserverForName(platform::KeyboardWillShowNotification, nullptr, nullptr,
                                             [&](const auto&) { keyboard.push_back("show"); });
    auto onHide = center->addObserverForName(platform::KeyboardWillHideNotification, nullptr, nullptr,
                                             [&](const auto&) { keyboard.push_back("hide"); });

    ASSERT_TRUE(form->window->tapView(form->number));
    // Sixteen digits fill the number, "12" the month, "27" the year and "123" the code. Editing
    // then ends, so the final "4" goes nowhere.
    form->typeIntoFocus("4111111111111111" "1227" "1234");
    EXPECT_EQ(form->number->text(), "4111-1111-1111-1111");
    EXPECT_EQ(form->month->text(), "12");
    EXPECT_EQ(form->year->text(), "27");
    EXPECT_EQ(form->code->text(), "123");
    EXPECT_EQ(form->focused(), "none");
    EXPECT_EQ(joined(form->log), "number complete MonthInputTextField valid 12 YearInputTextField valid 27 "
                                 "CVCInputTextField valid 123");
    // One show and one hide for the whole run: moving the focus between fields must not close and
    // reopen the keyboard.
    EXPECT_EQ(keyboard, (std::vector<std::string>{"show", "hide"}));

    // Back from the security code: emptying a field moves the focus to the one before it.
    ASSERT_TRUE(form->window->tapView(form->code));
    // Three deletions empty "123" and hand the focus to the year; the fourth removes the 7 of
    // "27", leaving "2" with the caret after it.
    form->deleteInFocus(4);
    EXPECT_EQ(form->code->text(), "");
    EXPECT_EQ(form->year->text(), "2");
    EXPECT_EQ(form->focused(), "YearInputTextField");
    EXPECT_EQ(caretOf(*form->year), 1);
    // The dump confirms that the half-deleted year is still being edited and is drawn in the dark
    // grey given in setUp.
    EXPECT_NE(platform::viewTreeDescription(form->window).find("YearInputTextField frame={{106, 140}, {80, 40}} "
                                                               "text=\"2\" textColor=rgba(0.333, 0.333, 0.333, 1.000) "
                                                               "caret=1 editing"),
              std::string::npos)
        << platform::viewTreeDescription(form->window);

    // Done on the toolbar above the keyboard closes it.
    auto item = form->toolbar->items().back();
    // Done is the last item, after the flexible space, so its place is known only once the toolbar
    // is laid out. The tap goes to the middle of that frame, converted to window coordinates, and
    // so passes through the window like a real touch.
    auto place = form->toolbar->frameForItem(item);
    ASSERT_TRUE(place.has_value());
    form->window->tapAtPoint(form->toolbar->convertPointToView({place->midX(), place->midY()}, nullptr));
    EXPECT_EQ(form->focused(), "none");
    // Tapping the code field adds the second show and Done the second hide; stepping back from
    // code to year adds neither.
    EXPECT_EQ(keyboard, (std::vector<std::string>{"show", "hide", "show", "hide"}));
    EXPECT_EQ(form->log.back(), "done");
    // The observers hold a reference to the local keyboard list, and the centre outlives this
    // test, so they must be removed before the list goes away.
    center->removeObserver(onShow);
    center->removeObserver(onHide);
}

// Fifteen digits complete this number, grouped 4-6-5. The type found for it lets the code field
// take "1234" where the Visa test stopped at three digits; the fifth digit comes after editing has
// ended and is dropped.
TEST(CardEntryFieldChainTest, AnAmericanExpressNumberAsksForFourDigits) {
    auto form = std::make_shared<FormStandIn>();
    form->setUp();
    ASSERT_TRUE(form->window->tapView(form->number));
    form->typeIntoFocus("378282246310005" "0530" "12345");
    EXPECT_EQ(form->number->text(), "3782-822463-10005");
    EXPECT_EQ(form->code->text(), "1234");
    EXPECT_EQ(form->log.back(), "CVCInputTextField valid 1234");
    form->window->endEditing(true);
}

}  // namespace
}  // namespace obrix
