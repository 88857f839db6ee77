#pragma once

#include <memory>

namespace obrix {

class NumberInputTextField;

// What the card number field reports: its text changed, and its number is complete and valid.
class NumberInputTextFieldDelegate {
public:
    virtual ~NumberInputTextFieldDelegate() = default;

    virtual void numberInputTextFieldDidComplete(const std::shared_ptr<NumberInputTextField>& numberInputTextField) = 0;
    virtual void numberInputTextFieldDidChangeText(const std::shared_ptr<NumberInputTextField>& numberInputTextField) = 0;
};

}  // namespace obrix
