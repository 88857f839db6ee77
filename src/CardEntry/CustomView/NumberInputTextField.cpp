/*
 * Filters each edit down to a plain number, has the card type judge it, and lets the formatter
 * write the grouped text unless the number is too long. The colour starts as invalid and is put
 * back only on the paths that find the number valid or still unfinished, so an early return leaves
 * the text red. For a valid new number the delegate hears of the change first and of the
 * completion second.
 */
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

std::shared_ptr<platform::Color> NumberInputTextField::invalidColor() const {
    // Colours are immutable, so one red serves every field and every edit.
    static const auto red = platform::Color::redColor();
    return red;
}

bool NumberInputTextField::isNumeric(const std::string& text) const { return platform::isDecimalDigitText(text); }

std::uint64_t NumberInputTextField::flagsOf(const std::string& number) const {
    // With no register the number is judged as an unknown card, so an edit still gets flags.
    if (!cardTypeRegister_) return UnknownCard().validateOpt(number);
    return cardTypeRegister_->CardTypeFind(number)->validateOpt(number);
}

bool NumberInputTextField::textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>&,
                                                                  platform::Range range,
                                                                  const std::string& replacement) {
    auto self = std::static_pointer_cast<NumberInputTextField>(weak_from_this().lock());
    // Set before any check, so that every refusal below shows as invalid without its own colour
    // call.
    setTextColor(invalidColor());
    if (!platform::isAsciiDigitText(replacement)) return false;
    const auto newText = platform::stringByReplacingCharactersInRange(text(), range, replacement);
    if (!newText) return false;
    // Separators are stripped before judging, since the edited text still holds the old grouping.
    const auto newNumber = cardNumberFormatter_->unformat(*newText);
    if (!newNumber.empty() && !isNumeric(newNumber)) return false;

    // The old number's flags matter only for a number grown too long, so they are worked out then.
    const auto newFlags = flagsOf(newNumber);

    if (!(newFlags & CardValidationFlag::numberTooLong)) {
        cardNumberFormatter_->formatIntextfield(*newText, self);
        // Called after the formatter, so the delegate is told once the formatter has handled the
        // new text.
        if (auto delegate = numberInputTextFieldDelegate()) delegate->numberInputTextFieldDidChangeText(self);
    } else if (flagsOf(cardNumber()) == CardValidationFlag::valid) {
        // One digit too many on a valid number leaves the text as it was, so completion is
        // reported again and the normal colour returns.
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
