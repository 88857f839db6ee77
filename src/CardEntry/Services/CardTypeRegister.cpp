#include "CardEntry/Services/CardTypeRegister.h"

#include <algorithm>
#include <array>

#include <glib.h>

#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/ChinaUnionPay.h"
#include "CardEntry/Model/DinnersClub.h"
#include "CardEntry/Model/Discover.h"
#include "CardEntry/Model/JCB.h"
#include "CardEntry/Model/MasterCard.h"
#include "CardEntry/Model/UnknownCard.h"
#include "CardEntry/Model/Visa.h"
#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {

constexpr std::int64_t kLongestPrefix = 6;  // UTF-16 units

// Bytes of the UTF-8 sequence that starts with this byte, and the UTF-16 units it makes; a stray byte
// counts as one of each.
std::pair<std::size_t, std::int64_t> sequenceAt(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (at + size > text.size()) size = 1;
    for (std::size_t i = 1; i < size; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) size = 1;
    return {size, size == 4 ? 2 : 1};
}

}  // namespace

// A byte trie over every prefix of at most six units; each node that ends a prefix names the earliest
// type that holds it.
struct CardTypeRegister::Index {
    struct Node {
        std::array<std::int32_t, 10> digit;  // children for '0'..'9', the usual case
        std::vector<std::pair<unsigned char, std::int32_t>> other;
        std::int32_t type = -1;
        Node() { digit.fill(-1); }
    };

    CardTypeList types;
    std::vector<std::uint64_t> versions;
    std::vector<Node> nodes{1};

    explicit Index(const CardTypeList& list) : types(list) {
        for (std::size_t t = 0; t < types.size(); ++t) {
            versions.push_back(types[t] ? types[t]->identifyingDigitsVersion() : 0);
            if (!types[t] || !types[t]->identifyingDigits()) continue;
            for (const auto& prefix : *types[t]->identifyingDigits()) {
                if (prefix.empty() || !g_utf8_validate_len(prefix.data(), prefix.size(), nullptr)) continue;
                if (platform::utf16Length(prefix) > kLongestPrefix) continue;
                std::int32_t node = 0;
                for (unsigned char byte : prefix) node = childOrAdd(node, byte);
                if (nodes[node].type < 0) nodes[node].type = static_cast<std::int32_t>(t);
            }
        }
    }

    bool matches(const CardTypeList& list) const {
        if (list.size() != types.size()) return false;
        for (std::size_t t = 0; t < list.size(); ++t) {
            if (list[t] != types[t]) return false;
            if (list[t] && list[t]->identifyingDigitsVersion() != versions[t]) return false;
        }
        return true;
    }

    std::int32_t child(std::int32_t node, unsigned char byte) const {
        const auto& n = nodes[node];
        if (byte >= '0' && byte <= '9') return n.digit[byte - '0'];
        for (const auto& [key, next] : n.other)
            if (key == byte) return next;
        return -1;
    }

    std::int32_t childOrAdd(std::int32_t node, unsigned char byte) {
        if (auto existing = child(node, byte); existing >= 0) return existing;
        const auto added = static_cast<std::int32_t>(nodes.size());
        nodes.emplace_back();
        if (byte >= '0' && byte <= '9') nodes[node].digit[byte - '0'] = added;
        else nodes[node].other.emplace_back(byte, added);
        return added;
    }

    std::shared_ptr<CardType> find(const std::string& text) const {
        std::int32_t node = 0;
        std::int32_t found = -1;
        std::int64_t units = 0;
        for (std::size_t at = 0; at < text.size();) {
            const auto [size, width] = sequenceAt(text, at);
            units += width;
            if (units > kLongestPrefix) break;
            for (std::size_t i = 0; i < size && node >= 0; ++i)
                node = child(node, static_cast<unsigned char>(text[at + i]));
            if (node < 0) break;
            if (nodes[node].type >= 0) found = nodes[node].type;
            at += size;
        }
        return found >= 0 ? types[found] : nullptr;
    }
};

CardTypeRegister::CardTypeRegister() : registeredCardType_(std::make_shared<CardTypeList>()) {}

CardTypeRegister::CardTypeRegister(const CardTypeList& cardTypes)
    : registeredCardType_(std::make_shared<CardTypeList>(cardTypes)) {}

CardTypeRegister::~CardTypeRegister() = default;

void CardTypeRegister::registerCard(const std::shared_ptr<CardType>& cardType) {
    if (!registeredCardType_) return;
    auto& list = *registeredCardType_;
    if (std::find(list.begin(), list.end(), cardType) != list.end()) return;
    list.push_back(cardType);
}

std::shared_ptr<CardType> CardTypeRegister::CardTypeFind(const std::string& text) const {
    std::shared_ptr<CardType> found;
    if (registeredCardType_ && !text.empty()) {
        std::lock_guard guard(indexLock_);
        if (!index_ || !index_->matches(*registeredCardType_)) index_ = std::make_unique<Index>(*registeredCardType_);
        found = index_->find(text);
    }
    return found ? found : std::make_shared<UnknownCard>();
}

void CardTypeRegister::setRegisteredCardType(std::shared_ptr<CardTypeList> cardTypes) {
    registeredCardType_ = std::move(cardTypes);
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
