/*
 * Sets this scheme's fields and keeps the default grouping.
 */
#include "CardEntry/Model/Discover.h"

namespace obrix {

Discover::Discover() {
    setName("Discover");
    setCVCLength(3);
    // The range 622126 to 622925 alone adds 800 prefixes, each of the six units the index allows
    // at most.
    setIdentifyingDigits(prefixesFromRanges({{65, 65}, {6011, 6011}, {622126, 622925}, {644, 649}}));
}

}  // namespace obrix
