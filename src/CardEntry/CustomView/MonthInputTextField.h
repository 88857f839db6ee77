#pragma once

#include "CardEntry/CustomView/DetailInputText.h"

namespace obrix {

// The expiry month: 01 to 12; "0" and "1" stand as beginnings, and a single digit from 2 up is
// completed to two at once.
class MonthInputTextField : public DetailInputText {
public:
    using DetailInputText::DetailInputText;

    bool isInputValid(const std::string& text, bool partiallyValid) const override;
    // A single character whose integer value is 2 or more gets a "0" in front of it.
    std::string autocomplete(const std::string& text) const override;
};

}  // namespace obrix
