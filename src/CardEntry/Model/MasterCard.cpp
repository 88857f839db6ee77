/*
 * Configures the base card type with prefix ranges of two lengths, two and four digits.
 */
#include "CardEntry/Model/MasterCard.h"

namespace obrix {

MasterCard::MasterCard() {
    setName("Master");
    setCVCLength(3);
    setIdentifyingDigits(prefixesFromRanges({{51, 55}, {2221, 2720}}));
}

}  // namespace obrix
