#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/Range.h"

namespace obrix::platform {

class TextField;

// What a text field asks before it begins editing, on the return key and before every edit. Each
// answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    virtual bool textFieldShouldBeginEditing(const std::shared_ptr<TextField>& textField);
    virtual bool textFieldShouldReturn(const std::shared_ptr<TextField>& textField);
    // Asked before an edit replaces the range (UTF-16 units of the current text) with the replacement;
    // the field applies the edit itself only when the answer is yes.
    virtual bool textFieldShouldChangeCharactersInRange(const std::shared_ptr<TextField>& textField, Range range,
                                                        const std::string& replacement);
};

}  // namespace obrix::platform
