/*
 * Sets this scheme's fields, keeping the default 4-4-4-4 grouping and thus 16 digits.
 */
#include "CardEntry/Model/ChinaUnionPay.h"

namespace obrix {

ChinaUnionPay::ChinaUnionPay() {
    setName("China UnionPay");
    setCVCLength(3);
    setIdentifyingDigits(prefixesFromRanges({{62, 62}}));
}

}  // namespace obrix
