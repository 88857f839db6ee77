/*
 * Accepts months by value and pads a lone digit, so that the inherited edit handling judges "5" as
 * "05".
 */
#include "CardEntry/CustomView/MonthInputTextField.h"

#include "Platform/Foundation/Text.h"

namespace obrix {

bool MonthInputTextField::isInputValid(const std::string& text, bool partiallyValid) const {
    if (text.empty()) return partiallyValid;
    if (!platform::isAsciiDigitText(text)) return false;
    if (text == "0") return partiallyValid;
    // Digits 2 to 9 arrive here already padded by autocomplete; alone they are no beginning of a
    // month.
    if (text.size() == 1 && text != "1") return false;
    const auto value = platform::integerValue(text);
    // "1" is a beginning, "01" and "12" are complete, "00" and "13" are refused.
    if (value >= 1 && value <= 12) return text.size() == 2 || partiallyValid;
    return false;
}

std::string MonthInputTextField::autocomplete(const std::string& text) const {
    if (platform::utf16Length(text) == 1 && platform::integerValue(text) >= 2) return "0" + text;
    return text;
}

}  // namespace obrix
