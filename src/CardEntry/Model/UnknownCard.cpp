/*
 * Configures a card type with an empty prefix set, which gives prefix lookup nothing to match.
 */
#include "CardEntry/Model/UnknownCard.h"

namespace obrix {

UnknownCard::UnknownCard() {
    setName("Unknown");
    setIdentifyingDigits(std::set<std::string>{});
}

}  // namespace obrix
