#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CardEntry/CustomView/NumberInputTextFieldDelegate.h"
#include "CardEntry/CustomView/StylizedTextField.h"
#include "CardEntry/Services/CardNumberFormatter.h"
#include "CardEntry/Services/CardTypeRegister.h"

namespace obrix {

// The card number field: takes digits only, shows them in the groups of their card type with "-"
// between, keeps the caret after the same digit, colours the text by the number's validity and
// reports changes and completion to its delegate. Numbers are checked against cardTypeRegister;
// the grouping always follows the shared register, fixed at creation.
class NumberInputTextField : public StylizedTextField {
public:
    // Checks against the shared register, groups with a formatter over it and the separator "-".
    explicit NumberInputTextField(const Coder& coder);

    // The text without its separators.
    std::string cardNumber() const;
    std::string rawValue() const { return cardNumber(); }
    // Stored only; neither the text nor cardNumber changes.
    void setCardNumber(std::optional<std::string> cardNumber) { cardNumber_ = std::move(cardNumber); }

    // Always red; setting it changes nothing here.
    std::shared_ptr<platform::Color> invalidColor() const override;

    // The editing rule; always false.
    bool textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>& textField,
                                                platform::Range range, const std::string& replacement) override;

    // Every character a decimal digit of some script; the empty text counts as numeric.
    bool isNumeric(const std::string& text) const;

    const std::shared_ptr<CardTypeRegister>& cardTypeRegister() const { return cardTypeRegister_; }
    void setCardTypeRegister(std::shared_ptr<CardTypeRegister> r) { cardTypeRegister_ = std::move(r); }
    const std::optional<std::string>& cardNumberSeparator() const { return cardNumberSeparator_; }
    void setCardNumberSeparator(std::optional<std::string> separator) { cardNumberSeparator_ = std::move(separator); }
    // The colour of valid and incomplete input; none (the text field's default) until set.
    const std::shared_ptr<platform::Color>& textColorBase() const { return textColorBase_; }
    void setTextColorBase(std::shared_ptr<platform::Color> color) { textColorBase_ = std::move(color); }
    std::shared_ptr<NumberInputTextFieldDelegate> numberInputTextFieldDelegate() const {
        return numberInputTextFieldDelegate_.lock();
    }
    // Held weakly.
    void setNumberInputTextFieldDelegate(const std::shared_ptr<NumberInputTextFieldDelegate>& delegate) {
        numberInputTextFieldDelegate_ = delegate;
    }

private:
    std::uint64_t flagsOf(const std::string& number) const;

    std::shared_ptr<CardNumberFormatter> cardNumberFormatter_;
    std::shared_ptr<CardTypeRegister> cardTypeRegister_;
    std::optional<std::string> cardNumberSeparator_;
    std::shared_ptr<platform::Color> textColorBase_;
    std::weak_ptr<NumberInputTextFieldDelegate> numberInputTextFieldDelegate_;
    std::optional<std::string> cardNumber_;
};

}  // namespace obrix
