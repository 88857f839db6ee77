/*
 * Accepts a two-digit year by its value, 1 to 99.
 */
#include "CardEntry/CustomView/YearInputTextField.h"

#include "Platform/Foundation/Text.h"

namespace obrix {

bool YearInputTextField::isInputValid(const std::string& text, bool partiallyValid) const {
    if (text.empty() || text == "0") return partiallyValid;
    const auto value = platform::integerValue(text);
    // "7" is a beginning, "07" is complete, and "00" is refused.
    if (value >= 1 && value <= 99) return platform::utf16Length(text) == 2 || partiallyValid;
    return false;
}

}  // namespace obrix
