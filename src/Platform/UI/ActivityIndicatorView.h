/*
 * Holds a spinner's style, running flag, hide flag and colour. The calls that start, stop or
 * change the hide flag may also change the view's visibility, while the setters for style and
 * colour only store their value.
 */
#pragma once

#include <cstdint>

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

// The values are not contiguous (0 to 2, then 100 and 101), so none should serve as an array
// index.
enum ActivityIndicatorViewStyle : std::int32_t {
    ActivityIndicatorViewStyleWhiteLarge = 0,
    ActivityIndicatorViewStyleWhite = 1,
    ActivityIndicatorViewStyleGray = 2,
    ActivityIndicatorViewStyleMedium = 100,
    ActivityIndicatorViewStyleLarge = 101,
};

// A spinner. With hidesWhenStopped (the default) it is hidden while stopped, from the start.
class ActivityIndicatorView : public View {
public:
    ActivityIndicatorView();
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Leaves the frame alone: the side of 37 or 20 points was chosen from the constructor's style.
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) { style_ = style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    const std::shared_ptr<Color>& color() const { return color_; }
    void setColor(std::shared_ptr<Color> color) { color_ = std::move(color); }

    std::string dumpDetails() const override;
    void draw(Canvas& canvas) const override;

private:
    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyleWhite;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    // Null until setColor supplies one.
    std::shared_ptr<Color> color_;
};

}  // namespace obrix::platform
