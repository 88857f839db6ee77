#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CardEntry/Model/CardType.h"

namespace obrix {

// An ordered list of card types with detection by number prefix.
//
// Changing a register (registerCard, setRegisteredCardType, editing the list in place) is done from
// one thread at a time, with no lookup running; lookups alone may run on any number of threads.
class CardTypeRegister {
public:
    using CardTypeList = std::vector<std::shared_ptr<CardType>>;

    // A register with an empty list.
    CardTypeRegister();
    // A register over a new copy of the list: the same instances in the same order.
    explicit CardTypeRegister(const CardTypeList& cardTypes);
    ~CardTypeRegister();
    CardTypeRegister(const CardTypeRegister&) = delete;
    CardTypeRegister& operator=(const CardTypeRegister&) = delete;

    // Appends the type unless this very instance is already in the list.
    void registerCard(const std::shared_ptr<CardType>& cardType);

    // The registered type with the longest prefix (at most six UTF-16 units) that the text starts with,
    // the earliest in the list among equals; a new UnknownCard when none matches. The text is matched
    // as it is: separators are not stripped.
    std::shared_ptr<CardType> CardTypeFind(const std::string& text) const;
    // The list's entry that CardTypeFind returns, without taking a reference to it; null when none
    // matches. Valid while the list is unchanged.
    const std::shared_ptr<CardType>* findRegistered(std::string_view text) const;

    // The list lookups consider, shared with whoever reads it; a null list holds no types.
    const std::shared_ptr<CardTypeList>& registeredCardType() const { return registeredCardType_; }
    void setRegisteredCardType(std::shared_ptr<CardTypeList> cardTypes);
    // A list kept for the owner; the register itself never reads it.
    const CardTypeList& defaultCardTypes() const { return defaultCardTypes_; }
    void setDefaultCardTypes(CardTypeList cardTypes) { defaultCardTypes_ = std::move(cardTypes); }

    // The process-wide register over the default card types, made on first use. Changing its list
    // changes what every user of it sees, the default list excepted.
    static std::shared_ptr<CardTypeRegister> sharedCardTypeRegister();
    // New instances of Visa, MasterCard, AmericanExpress, JCB, ChinaUnionPay, Discover and DinnersClub,
    // in that order, made once.
    static const CardTypeList& sharedDefaultCardTypes();

private:
    struct Snapshot;
    void takeSnapshot();

    std::shared_ptr<CardTypeList> registeredCardType_;
    CardTypeList defaultCardTypes_;
    // One prefix index over the list as the register itself last set it; lookups use it while the
    // list and its types' prefixes are unchanged, and ask each type otherwise. It holds the types of
    // that list until the register next sets one.
    std::unique_ptr<const Snapshot> snapshot_;
};

}  // namespace obrix
