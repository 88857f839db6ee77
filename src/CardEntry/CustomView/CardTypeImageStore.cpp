/*
 * Turns a card type into a picture name and asks the bundle for that image, keeping nothing
 * between calls.
 */
#include "CardEntry/CustomView/CardTypeImageStore.h"

#include <glib.h>

#include "CardEntry/Model/AmericanExpress.h"

namespace obrix {

std::shared_ptr<platform::Image> image(const std::shared_ptr<platform::Bundle>& bundle,
                                       const std::shared_ptr<CardType>& cardType) {
    if (!bundle || !cardType || !cardType->name()) return nullptr;
    const auto& name = *cardType->name();
    // GLib allocates the lowered copy and the caller must free it, so it is copied into a string
    // first.
    gchar* lower = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
    const std::string imageName = lower ? lower : "";
    g_free(lower);
    return platform::Image::imageNamed(imageName, bundle);
}

std::shared_ptr<platform::Image> cvcImage(const std::shared_ptr<platform::Bundle>& bundle,
                                          const std::shared_ptr<CardType>& cardType) {
    // A null card type makes the cast give null, so it gets the "CVC" picture.
    const bool amex = dynamic_cast<const AmericanExpress*>(cardType.get()) != nullptr;
    return platform::Image::imageNamed(amex ? "AmexCVC" : "CVC", bundle);
}

}  // namespace obrix
