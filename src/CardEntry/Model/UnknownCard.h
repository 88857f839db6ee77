#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// The fallback when no prefix matches: 16 digits, no prefixes, and a security code of length 0, so
// only an empty code is complete.
class UnknownCard : public CardType {
public:
    UnknownCard();
};

}  // namespace obrix
