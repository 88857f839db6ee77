#pragma once

#include <memory>
#include <string>

namespace obrix::platform {

// An RGBA colour, components 0 to 1. Immutable; shared by pointer, compared by value.
class Color {
public:
    Color(double red, double green, double blue, double alpha) : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

    static std::shared_ptr<Color> colorWithRed(double red, double green, double blue, double alpha);
    static std::shared_ptr<Color> colorWithWhite(double white, double alpha);

    static std::shared_ptr<Color> blackColor();      // 0
    static std::shared_ptr<Color> darkGrayColor();   // grey 1/3
    static std::shared_ptr<Color> grayColor();       // grey 1/2
    static std::shared_ptr<Color> lightGrayColor();  // grey 2/3
    static std::shared_ptr<Color> whiteColor();      // 1
    static std::shared_ptr<Color> redColor();
    static std::shared_ptr<Color> greenColor();
    static std::shared_ptr<Color> blueColor();
    static std::shared_ptr<Color> clearColor();      // black, alpha 0

    std::shared_ptr<Color> colorWithAlphaComponent(double alpha) const;

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }

    bool operator==(const Color&) const = default;

    // "rgba(r, g, b, a)" with three decimals.
    std::string description() const;

private:
    double red_, green_, blue_, alpha_;
};

// Equal colours, or both absent.
bool sameColor(const std::shared_ptr<Color>& a, const std::shared_ptr<Color>& b);

}  // namespace obrix::platform
