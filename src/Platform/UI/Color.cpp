/*
 * Makes colours from red, green, blue and alpha parts; the factories return a new object on each
 * call, even for the named colours. Two colours are therefore compared by value through sameColor,
 * not by pointer.
 */
#include <obrix/Platform/UI/Color.h>

#include <cstdio>

namespace obrix::platform {

std::shared_ptr<Color> Color::colorWithRed(double red, double green, double blue, double alpha) {
    return std::make_shared<Color>(red, green, blue, alpha);
}

std::shared_ptr<Color> Color::colorWithWhite(double white, double alpha) {
    return std::make_shared<Color>(white, white, white, alpha);
}

std::shared_ptr<Color> Color::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<Color> Color::darkGrayColor() { return colorWithWhite(1.0 / 3.0, 1); }
std::shared_ptr<Color> Color::grayColor() { return colorWithWhite(0.5, 1); }
std::shared_ptr<Color> Color::lightGrayColor() { return colorWithWhite(2.0 / 3.0, 1); }
std::shared_ptr<Color> Color::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<Color> Color::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<Color> Color::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<Color> Color::blueColor() { return colorWithRed(0, 0, 1, 1); }
std::shared_ptr<Color> Color::clearColor() { return colorWithWhite(0, 0); }

// Leaves this colour as it is and returns a new one, so views that share the colour are not
// affected.
std::shared_ptr<Color> Color::colorWithAlphaComponent(double alpha) const {
    return colorWithRed(red_, green_, blue_, alpha);
}

std::string Color::description() const {
    char text[96];
    // Parts from 0 to 1 give 32 characters; longer text is cut at the buffer's end.
    std::snprintf(text, sizeof text, "rgba(%.3f, %.3f, %.3f, %.3f)", red_, green_, blue_, alpha_);
    return text;
}

bool sameColor(const std::shared_ptr<Color>& a, const std::shared_ptr<Color>& b) {
    // Two missing colours are the same, and one missing colour differs from any real one; past
    // this line both can be dereferenced.
    if (!a || !b) return !a && !b;
    return *a == *b;
}

}  // namespace obrix::platform
