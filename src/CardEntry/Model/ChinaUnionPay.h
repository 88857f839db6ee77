#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// China UnionPay: 16 digits from 62 (unless a longer Discover prefix matches), three-digit code.
class ChinaUnionPay : public CardType {
public:
    ChinaUnionPay();
};

}  // namespace obrix
