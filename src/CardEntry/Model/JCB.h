#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// JCB: 16 digits from 3528-3589 and five older prefixes, three-digit code.
class JCB : public CardType {
public:
    JCB();
};

}  // namespace obrix
