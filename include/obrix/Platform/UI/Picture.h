#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace obrix::platform {

class View;

// One pixel's colour, 0 to 255 each, not premultiplied.
struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;
    bool operator==(const Pixel&) const = default;
};

// A picture of a view tree as a person would see it, one pixel a point, drawn with cairo: background
// colours, alpha, hidden views left out, layer borders and rounded corners, then each view's own drawing
// (View::draw: texts, images, the activity indicator...). Read back from PNG files for comparisons.
class Picture {
public:
    // The view with its subviews as they show at this moment, at the view's size, over white; layout runs
    // first. Nothing for no view or an empty size.
    static std::optional<Picture> ofView(const std::shared_ptr<View>& view);
    // Nothing when the file is not a readable PNG.
    static std::optional<Picture> fromPNGFile(const std::string& path);

    bool writePNGToFile(const std::string& path) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // A transparent black pixel outside the picture.
    Pixel pixelAt(int x, int y) const;
    // How many pixels differ; every pixel of the larger picture when the sizes differ.
    std::size_t countDifferingPixels(const Picture& other) const;

private:
    Picture(int width, int height, std::vector<std::uint32_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;  // premultiplied ARGB, row by row
};

}  // namespace obrix::platform
