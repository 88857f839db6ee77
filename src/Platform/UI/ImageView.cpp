/*
 * Turns touches off in whichever constructor runs, and adds the image's name to a view's dump, or
 * nothing without an image.
 */
#include "Platform/UI/ImageView.h"

namespace obrix::platform {

ImageView::ImageView() { userInteractionEnabled_ = false; }

ImageView::ImageView(Rect frame) : View(frame) { userInteractionEnabled_ = false; }

ImageView::ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) { userInteractionEnabled_ = false; }

std::string ImageView::dumpDetails() const { return image_ ? " image=\"" + image_->name() + "\"" : ""; }

}  // namespace obrix::platform
