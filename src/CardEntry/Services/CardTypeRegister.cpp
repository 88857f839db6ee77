#include "CardEntry/Services/CardTypeRegister.h"

#include <algorithm>

#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/ChinaUnionPay.h"
#include "CardEntry/Model/DinnersClub.h"
#include "CardEntry/Model/Discover.h"
#include "CardEntry/Model/JCB.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"

namespace obrix {

// The list as the register last set it, and one index over all of its types' prefixes. The types are
// held, so that none of them can go and leave its address to a new type the index knows nothing of.
struct CardTypeRegister::Snapshot {
    CardTypeList types;
    std::vector<std::uint64_t> versions;
    CardPrefixIndex index;

    explicit Snapshot(const CardTypeList& list) : types(list) {
        for (std::size_t t = 0; t < list.size(); ++t) {
            const CardType* type = list[t].get();
            versions.push_back(type ? type->identifyingDigitsVersion() : 0);
            if (type && type->identifyingDigits()) index.add(*type->identifyingDigits(), static_cast<std::int32_t>(t));
        }
    }

    // Whether the list still holds the same types with the same prefixes.
    bool matches(const CardTypeList& list) const {
        const std::size_t count = types.size();
        if (list.size() != count) return false;
        const auto* entry = list.data();
        const auto* held = types.data();
        const auto* version = versions.data();
        for (std::size_t t = 0; t < count; ++t) {
            const CardType* type = entry[t].get();
            if (type != held[t].get() || (type && type->identifyingDigitsVersion() != version[t])) return false;
        }
        return true;
    }
};

CardTypeRegister::CardTypeRegister() : registeredCardType_(std::make_shared<CardTypeList>()) { takeSnapshot(); }

CardTypeRegister::CardTypeRegister(const CardTypeList& cardTypes)
    : registeredCardType_(std::make_shared<CardTypeList>(cardTypes)) {
    takeSnapshot();
}

CardTypeRegister::~CardTypeRegister() = default;

void CardTypeRegister::takeSnapshot() {
    snapshot_ = registeredCardType_ ? std::make_unique<const Snapshot>(*registeredCardType_) : nullptr;
}

void CardTypeRegister::registerCard(const std::shared_ptr<CardType>& cardType) {
    if (!registeredCardType_) return;
    auto& list = *registeredCardType_;
    if (std::find(list.begin(), list.end(), cardType) != list.end()) return;
    list.push_back(cardType);
    takeSnapshot();
}

const std::shared_ptr<CardType>* CardTypeRegister::findRegistered(std::string_view text) const {
    if (!registeredCardType_ || text.empty()) return nullptr;
    const auto& list = *registeredCardType_;
    if (snapshot_ && snapshot_->matches(list)) {
        const auto match = snapshot_->index.longestMatch(text);
        return match.length > 0 ? &list[static_cast<std::size_t>(match.tag)] : nullptr;
    }
    // The list was edited in place, or a type's prefixes replaced, since the register last set it:
    // ask each type, which is slower but needs nothing kept.
    const std::shared_ptr<CardType>* found = nullptr;
    std::size_t longest = 0;
    const auto firstBit = CardPrefixIndex::firstDigitBit(text);
    for (const auto& type : list) {
        const auto* index = type ? type->identifyingPrefixIndex() : nullptr;
        if (!index || !index->mayStart(firstBit)) continue;
        // Strictly longer only: among equals the earliest stays.
        if (const auto length = index->longestMatch(text).length; length > longest) {
            longest = length;
            found = &type;
        }
    }
    return found;
}

std::shared_ptr<CardType> CardTypeRegister::CardTypeFind(const std::string& text) const {
    if (const auto* found = findRegistered(text)) return *found;
    return std::make_shared<UnknownCard>();
}

void CardTypeRegister::setRegisteredCardType(std::shared_ptr<CardTypeList> cardTypes) {
    registeredCardType_ = std::move(cardTypes);
    takeSnapshot();
}

std::shared_ptr<CardTypeRegister> CardTypeRegister::sharedCardTypeRegister() {
    static const auto shared = std::make_shared<CardTypeRegister>(sharedDefaultCardTypes());
    return shared;
}

const CardTypeRegister::CardTypeList& CardTypeRegister::sharedDefaultCardTypes() {
    static const CardTypeList defaults{
        std::make_shared<Visa>(),          std::make_shared<MasterCard>(), std::make_shared<AmericanExpress>(),
        std::make_shared<JCB>(),           std::make_shared<ChinaUnionPay>(), std::make_shared<Discover>(),
        std::make_shared<DinnersClub>(),
    };
    return defaults;
}

}  // namespace obrix
