/*
 * Finds an image's file in a bundle by name, trying png before svg, so a name that has both gives
 * the png.
 */
#include "Platform/UI/Image.h"

#include "Platform/Foundation/Bundle.h"

namespace obrix::platform {

std::shared_ptr<Image> Image::imageNamed(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
    if (!bundle) return nullptr;
    for (const char* type : {"png", "svg"}) {
        if (auto path = bundle->pathForResource(name, type)) return std::make_shared<Image>(name, *path);
    }
    return nullptr;
}

}  // namespace obrix::platform
