#pragma once

#include "CardEntry/CustomView/DetailInputText.h"

namespace obrix {

// The expiry year in two digits: the integer value of the text's leading digits, 1 to 99, complete
// at two characters; the empty text and "0" stand only as beginnings.
class YearInputTextField : public DetailInputText {
public:
    using DetailInputText::DetailInputText;

    bool isInputValid(const std::string& text, bool partiallyValid) const override;
};

}  // namespace obrix
