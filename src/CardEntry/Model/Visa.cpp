/*
 * Configures the base card type with one single-digit prefix, a range with equal ends.
 */
#include "CardEntry/Model/Visa.h"

namespace obrix {

Visa::Visa() {
    setName("Visa");
    setCVCLength(3);
    setIdentifyingDigits(prefixesFromRanges({{4, 4}}));
}

}  // namespace obrix
