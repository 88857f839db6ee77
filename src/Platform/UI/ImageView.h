/*
 * Declares a view that shares ownership of one image with whoever else holds it. The image may be
 * null, as it is after construction without one.
 */
#pragma once

#include <memory>

#include <obrix/Platform/UI/View.h>

#include "Platform/UI/Image.h"

namespace obrix::platform {

// Shows an image. Takes no touches by default.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    // Drops this view's share of the previous image.
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

    std::string dumpDetails() const override;
    void draw(Canvas& canvas) const override;

private:
    std::shared_ptr<Image> image_;
};

}  // namespace obrix::platform
