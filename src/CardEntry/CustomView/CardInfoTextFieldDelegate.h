#pragma once

#include <memory>
#include <string>

#include "Platform/UI/TextField.h"

namespace obrix {

// What a card detail field reports after each edit: the text it now holds is complete and valid, or
// valid as a beginning; and the part of the typed text that did not fit.
class CardInfoTextFieldDelegate {
public:
    virtual ~CardInfoTextFieldDelegate() = default;

    virtual void textFieldDidEnterValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                            const std::string& text) = 0;
    virtual void textFieldDidEnterPartiallyValidInfo(const std::shared_ptr<platform::TextField>& textField,
                                                     const std::string& text) = 0;
    virtual void textFieldDidEnterOverflowInfo(const std::shared_ptr<platform::TextField>& textField,
                                               const std::string& text) = 0;
};

}  // namespace obrix
