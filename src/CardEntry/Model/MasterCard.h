#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// MasterCard: 16 digits from 51-55 or 2221-2720, three-digit code.
class MasterCard : public CardType {
public:
    MasterCard();
};

}  // namespace obrix
