#pragma once

#include <memory>
#include <string>

namespace obrix::platform {

// A typeface by family name and size in points. Immutable; shared by pointer.
class Font {
public:
    Font(std::string name, double pointSize) : name_(std::move(name)), pointSize_(pointSize) {}

    static std::shared_ptr<Font> systemFontOfSize(double pointSize);
    static std::shared_ptr<Font> fontWithName(const std::string& name, double pointSize);

    const std::string& fontName() const { return name_; }
    double pointSize() const { return pointSize_; }

private:
    std::string name_;
    double pointSize_;
};

}  // namespace obrix::platform
