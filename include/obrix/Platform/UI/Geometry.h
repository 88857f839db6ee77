#pragma once

#include <string>

namespace obrix::platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A rectangle by its origin (top left, y grows downwards) and size.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    // Half-open: the left and top edges are inside, the right and bottom edges are not.
    bool containsPoint(Point p) const { return p.x >= x() && p.x < maxX() && p.y >= y() && p.y < maxY(); }
    bool intersects(const Rect& r) const {
        return x() < r.maxX() && r.x() < maxX() && y() < r.maxY() && r.y() < maxY();
    }

    bool operator==(const Rect&) const = default;
};

// "{{x, y}, {width, height}}"
std::string toString(const Rect& rect);
std::string toString(const Point& point);

}  // namespace obrix::platform
