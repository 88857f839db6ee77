/*
 * Gives the inherited edit handling its length limit and its verdict on each text, both taken from
 * the card type held at that moment, so a new type governs the next edit.
 */
#include "CardEntry/CustomView/CVCInputTextField.h"

#include "CardEntry/Model/CardValidationResult.h"
#include "Platform/Foundation/Text.h"

namespace obrix {

CVCInputTextField::CVCInputTextField(const Coder& coder) : DetailInputText(coder), cardType_(std::make_shared<CardType>()) {
    cardType_->setCVCLength(3);
}

std::int32_t CVCInputTextField::expectedInputLength() const { return cardType_ ? cardType_->CVCLength() : 3; }

bool CVCInputTextField::isInputValid(const std::string& text, bool partiallyValid) const {
    if (text.empty() && partiallyValid) return true;
    if (!platform::isAsciiDigitText(text) || !cardType_) return false;
    const auto flags = cardType_->validateCVCOpt(text);
    if (flags == CardValidationFlag::valid) return true;
    // Compared as a whole: a text that is too short and also fails another check is refused, even
    // as a beginning.
    return flags == CardValidationFlag::cvcTooShort && partiallyValid;
}

}  // namespace obrix
