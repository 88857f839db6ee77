#pragma once

#include <memory>

#include "CardEntry/Model/CardType.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Image.h"

namespace obrix {

// Card pictures from a bundle, usually frameworkClassBundle(). Both give nothing when the bundle is
// absent or holds no such image; image() also when the type or its name is absent.

// The type's logo: the image named by the type's name in lower case ("visa", "china unionpay",
// "unknown", ...).
std::shared_ptr<platform::Image> image(const std::shared_ptr<platform::Bundle>& bundle,
                                       const std::shared_ptr<CardType>& cardType);

// Where the security code sits: "AmexCVC" for AmericanExpress and its subclasses, else "CVC".
std::shared_ptr<platform::Image> cvcImage(const std::shared_ptr<platform::Bundle>& bundle,
                                          const std::shared_ptr<CardType>& cardType);

}  // namespace obrix
