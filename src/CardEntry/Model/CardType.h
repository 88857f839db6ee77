#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CardEntry/Model/CardPrefixIndex.h"

namespace obrix {

class Expiry;

// One card scheme: its name, the number prefixes that identify it, its display grouping (and so its
// length) and its security code. The schemes are subclasses that only fill these fields; every check
// lives here. Lengths count UTF-16 code units. An absent number or code is the empty text.
// A card type has no lock: change it from one thread at a time.
class CardType {
public:
    CardType();
    virtual ~CardType() = default;

    // The full number length: the sum of numberGrouping (16 for the default grouping).
    std::int32_t maxLength() const;

    // Message forms return the entry of cardValidationResult itself; flag forms return the flags of
    // CardValidationFlag, exactly `valid` alone meaning valid.
    const std::string& validate(const std::string& number) const;
    // testLengthOpt of the length OR numberIsValidLuhnOpt, giving numberIncomplete when empty,
    // numberIncomplete | luhnFailed when short, valid, valid | luhnFailed at full length but failing Luhn,
    // numberTooLong | luhnFailed when too long.
    std::uint64_t validateOpt(const std::string& number) const;
    // valid when no expiry is required; else expiryInvalid when absent or not isValid, expired when expired.
    std::uint64_t validateExpiryOpt(const std::shared_ptr<Expiry>& expiry) const;
    // valid when no code is required; else cvcInvalid longer than CVCLength, cvcTooShort shorter. Characters
    // are not examined.
    std::uint64_t validateCVCOpt(const std::string& code) const;
    const std::string& validateCVC(const std::string& code) const;
    const std::string& validateExpiry(const std::shared_ptr<Expiry>& expiry) const;
    const std::string& testLength(std::int32_t length) const;
    std::uint64_t testLengthOpt(std::int32_t length) const;
    // numberIncomplete when empty, luhnFailed when the length is not maxLength, else the Luhn test (valid or
    // luhnFailed).
    std::uint64_t numberIsValidLuhnOpt(const std::string& number) const;
    // Looks at the Luhn test only, not at the length.
    const std::string& numberIsValidLuhn(const std::string& number) const;

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    std::int32_t CVCLength() const { return CVCLength_; }
    void setCVCLength(std::int32_t length) { CVCLength_ = length; }
    const std::vector<std::int32_t>& numberGrouping() const { return numberGrouping_; }
    void setNumberGrouping(std::vector<std::int32_t> grouping) { numberGrouping_ = std::move(grouping); }
    // Decimal texts without sign or leading zeros; absent means the type matches no number.
    const std::optional<std::set<std::string>>& identifyingDigits() const { return identifyingDigits_; }
    void setIdentifyingDigits(std::optional<std::set<std::string>> digits);
    bool requiresCVC() const { return requiresCVC_; }
    void setRequiresCVC(bool required) { requiresCVC_ = required; }
    bool requiresExpiry() const { return requiresExpiry_; }
    void setRequiresExpiry(bool required) { requiresExpiry_ = required; }

    // How many bytes of the text the longest of identifyingDigits covers that the text starts with;
    // prefixes longer than six UTF-16 units are never tried. 0 when it starts with none.
    std::size_t identifyingPrefixLength(std::string_view text) const {
        return prefixIndex_ ? prefixIndex_->longestPrefixOf(text) : 0;
    }
    // The index behind identifyingPrefixLength; null when there are no identifying digits.
    const CardPrefixIndex* identifyingPrefixIndex() const { return prefixIndex_.get(); }
    // Changes whenever identifyingDigits is replaced, so registers know when their index is stale.
    std::uint64_t identifyingDigitsVersion() const { return identifyingDigitsVersion_; }

protected:
    // The decimal texts of every integer in the inclusive ranges, for the schemes' prefix sets.
    static std::set<std::string> prefixesFromRanges(std::initializer_list<std::pair<int, int>> ranges);

private:
    bool requiresCVC_ = true;
    bool requiresExpiry_ = true;
    std::int32_t CVCLength_ = 0;
    std::optional<std::string> name_;
    std::vector<std::int32_t> numberGrouping_{4, 4, 4, 4};
    std::optional<std::set<std::string>> identifyingDigits_;
    // Built whenever identifyingDigits is replaced; shared by copies, as it never changes.
    std::shared_ptr<const CardPrefixIndex> prefixIndex_;
    std::uint64_t identifyingDigitsVersion_ = 0;
};

}  // namespace obrix
