/*
 * Stores border and corner settings as plain values; setters neither check ranges nor trigger a
 * redraw, and no setting alters another.
 */
#pragma once

#include <memory>

#include <obrix/Platform/UI/Color.h>

namespace obrix::platform {

// The drawing attributes of a view that its layer carries: border and corner rounding.
class Layer {
public:
    const std::shared_ptr<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::shared_ptr<Color> color) { borderColor_ = std::move(color); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

private:
    // Null until a colour is set, so readers must allow for that. Color is immutable, so changing
    // it means storing another pointer.
    std::shared_ptr<Color> borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
};

}  // namespace obrix::platform
