#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// Discover: 16 digits from 65, 6011, 622126-622925 or 644-649, three-digit code.
class Discover : public CardType {
public:
    Discover();
};

}  // namespace obrix
