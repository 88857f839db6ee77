#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// Visa: 16 digits from 4, three-digit code.
class Visa : public CardType {
public:
    Visa();
};

}  // namespace obrix
