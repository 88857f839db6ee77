#include "Checkout/ChooserPresentation.h"

#include <string>

#include <obrix/Platform/UI/Geometry.h>
#include <obrix/Platform/UI/View.h>
#include <obrix/Util/Logger.h>

namespace obrix {

using platform::Rect;

void ChooserPresentation::slideIn(const std::shared_ptr<platform::View>& chooserView,
                                  const std::shared_ptr<platform::View>& merchantView) {
    const Rect merchantBounds = merchantView->bounds();
    chooserView->setFrame(Rect(0, 0, merchantBounds.width(), merchantBounds.height()));
    Rect frame = chooserView->frame();
    chooserView->setFrame(Rect(frame.x(), merchantView->bounds().height(), frame.width(), frame.height()));
    merchantView->addSubview(chooserView);
    Logger::printLog(LogLevel::General, "viewController size = " + std::to_string(merchantView->subviews().size()));
    platform::View::animateWithDuration(0.3, [chooserView, merchantView, frame] {
        chooserView->setFrame(Rect(frame.x(), merchantView->frame().height() / 2, frame.width(), frame.height()));
    });
}

}  // namespace obrix
