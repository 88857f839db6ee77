/*
 * Configures the base card type; a lone prefix such as 3088 is a range with equal ends.
 */
#include "CardEntry/Model/JCB.h"

namespace obrix {

JCB::JCB() {
    setName("JCB");
    setCVCLength(3);
    setIdentifyingDigits(prefixesFromRanges(
        {{3528, 3589}, {3088, 3088}, {3096, 3096}, {3112, 3112}, {3158, 3158}, {3337, 3337}}));
}

}  // namespace obrix
