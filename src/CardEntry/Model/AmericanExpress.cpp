/*
 * Fills in the CardType fields for this scheme; the inherited checks do the rest.
 */
#include "CardEntry/Model/AmericanExpress.h"

namespace obrix {

AmericanExpress::AmericanExpress() {
    setName("Amex");
    setCVCLength(4);
    setNumberGrouping({4, 6, 5});
    setIdentifyingDigits(prefixesFromRanges({{34, 34}, {37, 37}}));
}

}  // namespace obrix
