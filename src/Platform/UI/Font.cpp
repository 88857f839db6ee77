/*
 * Makes shared fonts from a family name and a point size; the system font is the family "Sans".
 */
#include "Platform/UI/Font.h"

namespace obrix::platform {

std::shared_ptr<Font> Font::systemFontOfSize(double pointSize) { return std::make_shared<Font>("Sans", pointSize); }

std::shared_ptr<Font> Font::fontWithName(const std::string& name, double pointSize) {
    return std::make_shared<Font>(name, pointSize);
}

}  // namespace obrix::platform
