#pragma once

#include <memory>

#include "CardEntry/CustomView/DetailInputText.h"
#include "CardEntry/Model/CardType.h"

namespace obrix {

// The security code: digits only, as many as the card type's security code has.
class CVCInputTextField : public DetailInputText {
public:
    // Starts with a plain card type whose security code has 3 digits.
    explicit CVCInputTextField(const Coder& coder);

    // The card type's security-code length; 3 when there is no card type.
    std::int32_t expectedInputLength() const override;
    // Empty is a beginning; else digits only, complete when the card type finds the length right and
    // a beginning while it is too short. Without a card type only the empty beginning is taken.
    bool isInputValid(const std::string& text, bool partiallyValid) const override;

    const std::shared_ptr<CardType>& cardType() const { return cardType_; }
    void setCardType(std::shared_ptr<CardType> cardType) { cardType_ = std::move(cardType); }

private:
    std::shared_ptr<CardType> cardType_;
};

}  // namespace obrix
