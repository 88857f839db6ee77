#pragma once

#include "CardEntry/Model/CardType.h"

namespace obrix {

// "Dinners Club", the name the card form shows: 14 digits grouped 4-6-4, three-digit code.
class DinnersClub : public CardType {
public:
    DinnersClub();
};

}  // namespace obrix
