/*
 * Sets this scheme's fields, replacing the default grouping to get 14 digits.
 */
#include "CardEntry/Model/DinnersClub.h"

namespace obrix {

DinnersClub::DinnersClub() {
    setName("Dinners Club");
    setCVCLength(3);
    setNumberGrouping({4, 6, 4});
    setIdentifyingDigits(prefixesFromRanges(
        {{300, 305}, {309, 309}, {36, 36}, {38, 39}, {2014, 2014}, {2149, 2149}}));
}

}  // namespace obrix
