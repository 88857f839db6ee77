#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// American Express: 15 digits from 34 or 37, grouped 4-6-5, four-digit code.
class AmericanExpress : public CardType {
public:
    AmericanExpress();
};

}  // namespace obrix
