#include "CardEntry/CustomView/NumberInputTextField.h"

#include "CardEntry/Model/CardValidationResult.h"
#include "CardEntry/Model/UnknownCard.h"
#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {
const std::string kSeparator = "-";
}  // namespace

NumberInputTextField::NumberInputTextField(const Coder& coder)
    : StylizedTextField(coder),
      cardTypeRegister_(CardTypeRegister::sharedCardTypeRegister()),
      cardNumberSeparator_(kSeparator) {
    cardNumberFormatter_ = std::make_shared<CardNumberFormatter>(kSeparator, cardTypeRegister_);
}

std::string NumberInputTextField::cardNumber() const { return cardNumberFormatter_->unformat(text()); }

std::shared_ptr<platform::Color> NumberInputTextField::invalidColor() const { return platform::Color::redColor(); }

bool NumberInputTextField::isNumeric(const std::string& text) const { return platform::isDecimalDigitText(text); }

std::uint64_t NumberInputTextField::flagsOf(const std::string& number) const {
    if (!cardTypeRegister_) return UnknownCard().validateOpt(number);
    return cardTypeRegister_->CardTypeFind(number)->validateOpt(number);
}

bool NumberInputTextField::textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>&,
                                                                  platform::Range range,
                                                                  const std::string& replacement) {
    auto self = sharedAs<NumberInputTextField>();
    setTextColor(invalidColor());
    if (!platform::isAsciiDigitText(replacement)) return false;
    const auto newText = platform::stringByReplacingCharactersInRange(text(), range, replacement);
    if (!newText) return false;
    const auto newNumber = cardNumberFormatter_->unformat(*newText);
    if (!newNumber.empty() && !isNumeric(newNumber)) return false;

    const auto oldFlags = flagsOf(cardNumber());
    const auto newFlags = flagsOf(newNumber);

    if (!(newFlags & CardValidationFlag::numberTooLong)) {
        cardNumberFormatter_->formatIntextfield(*newText, self);
        if (auto delegate = numberInputTextFieldDelegate()) delegate->numberInputTextFieldDidChangeText(self);
    } else if (oldFlags == CardValidationFlag::valid) {
        if (auto delegate = numberInputTextFieldDelegate()) delegate->numberInputTextFieldDidComplete(self);
        setTextColor(textColorBase_);
        return false;
    }

    if (newFlags == CardValidationFlag::valid) {
        if (auto delegate = numberInputTextFieldDelegate()) delegate->numberInputTextFieldDidComplete(self);
        setTextColor(textColorBase_);
    } else if ((newFlags & CardValidationFlag::numberIncomplete) ||
               ((newFlags & CardValidationFlag::typeNotInferred) && platform::utf16Length(newNumber) < 7)) {
        setTextColor(textColorBase_);
    }
    return false;
}

}  // namespace obrix
