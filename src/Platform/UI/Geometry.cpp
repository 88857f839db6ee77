/*
 * Writes points and rectangles as nested braces, such as {{8, 20}, {80, 44}}.
 */
#include <obrix/Platform/UI/Geometry.h>

#include <cstdio>

namespace obrix::platform {

namespace {
std::string number(double value) {
    char text[32];
    // Negative zero equals 0, so it is replaced here and prints as 0, not -0.
    std::snprintf(text, sizeof text, "%g", value == 0 ? 0.0 : value);
    return text;
}
}  // namespace

std::string toString(const Point& p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }

std::string toString(const Rect& r) {
    return "{" + toString(r.origin) + ", {" + number(r.width()) + ", " + number(r.height()) + "}}";
}

}  // namespace obrix::platform
