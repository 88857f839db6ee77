/*
 * Declares a recogniser that answers one tap at a time: with a required count other than 1,
 * recognizeTap returns false and sends no action.
 */
#pragma once

#include <cstdint>

#include "Platform/UI/GestureRecognizer.h"

namespace obrix::platform {

// Recognises single taps on its view.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    std::int64_t numberOfTapsRequired() const { return numberOfTapsRequired_; }
    void setNumberOfTapsRequired(std::int64_t taps) { numberOfTapsRequired_ = taps; }

    bool recognizeTap(Point pointInWindow) override;

private:
    std::int64_t numberOfTapsRequired_ = 1;
};

}  // namespace obrix::platform
