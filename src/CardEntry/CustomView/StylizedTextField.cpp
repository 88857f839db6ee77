#include "CardEntry/CustomView/StylizedTextField.h"

namespace obrix {

StylizedTextField::StylizedTextField(const Coder& coder)
    : platform::TextField(coder.frame), invalidColor_(platform::Color::redColor()) {}

void StylizedTextField::setText(std::optional<std::string> text) {
    platform::TextField::setText(std::move(text));
    if (this->text().empty() && deleteBackwardCallback_) {
        // The callback may let the owner drop the field; keep it for the rest of this call.
        auto self = sharedAs<StylizedTextField>();
        auto callback = deleteBackwardCallback_;
        callback(self);
    }
    setNeedsDisplay();
}

}  // namespace obrix
