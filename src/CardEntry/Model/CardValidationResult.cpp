/*
 * Defines the message table.
 */
#include "CardEntry/Model/CardValidationResult.h"

namespace obrix {

// The order is fixed by the flags: cvcTooShort is 2, or 1 << 1, so its text must stay at entry 2.
const std::array<std::string, 11> cardValidationResult = {
    "Valid",
    "Number does not match type",
    "CVC is too short",
    "CVC is invalid",
    "Card has expired",
    "Expiration date is not valid",
    "Card number is not numeric",
    "Luhn test failed for card number",
    "Card number seems to be incomplete",
    "Card type could not be inferred",
    "Card number is too long",
};

}  // namespace obrix
