/*
 * Colours the view that sent the event and clears it again; the sender is cast first, so a null
 * sender or one that is not a View changes nothing.
 */
#include "CustomView/PaymentViewCell.h"

#include <obrix/Platform/UI/Color.h>

namespace obrix {

void PaymentViewCell::buttonHighlight(const std::shared_ptr<platform::Object>& sender) {
    if (auto view = std::dynamic_pointer_cast<platform::View>(sender))
        view->setBackgroundColor(platform::Color::lightGrayColor());
}

void PaymentViewCell::buttonColorReset(const std::shared_ptr<platform::Object>& sender) {
    if (auto view = std::dynamic_pointer_cast<platform::View>(sender))
        view->setBackgroundColor(platform::Color::clearColor());
}

}  // namespace obrix
