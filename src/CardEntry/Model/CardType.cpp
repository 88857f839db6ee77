/*
 * Holds the checks that the card schemes share, driven by the grouping, code length and prefixes
 * each scheme sets. The flag forms decide, and most message forms translate a single flag into its
 * entry of cardValidationResult. Number checks combine a length test with a Luhn test, and
 * validateOpt does both in one pass for ASCII input. Replacing the identifying digits rebuilds the
 * prefix index and raises a version that tells others to refresh.
 */
#include "CardEntry/Model/CardType.h"


#include "CardEntry/Model/CardValidationResult.h"
#include "CardEntry/Model/Expiry.h"
#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {

// Luhn sum over the number's UTF-16 units, last unit first; a unit that is not an ASCII digit counts 0.
template <typename Unit>
bool luhn(const Unit* units, std::size_t count) {
    // For "59" the 9 counts as is and the 5 doubles to 10, reduced to 1, so the sum is 10 and
    // passes.
    unsigned sum = 0;
    bool doubled = false;
    for (std::size_t i = count; i-- > 0;) {
        const auto unit = units[i];
        unsigned value = (unit >= '0' && unit <= '9') ? static_cast<unsigned>(unit - '0') : 0;
        if (doubled) {
            value *= 2;
            if (value > 9) value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool passesLuhn(const std::string& number) {
    if (platform::isAsciiText(number)) return luhn(number.data(), number.size());
    const auto units = platform::toUtf16(number);
    return luhn(units.data(), units.size());
}

// Expects a single flag, since combined flags have no message of their own. For example,
// luhnFailed is 64, or 1 << 6, and so selects entry 7.
const std::string& message(std::uint64_t flag) {
    if (flag == CardValidationFlag::valid) return cardValidationResult[0];
    for (std::size_t i = 1; i < cardValidationResult.size(); ++i)
        if (flag == (std::uint64_t{1} << (i - 1))) return cardValidationResult[i];
    return cardValidationResult[0];
}

}  // namespace

CardType::CardType() = default;

std::int32_t CardType::maxLength() const {
    // 32-bit sum, wrapping as the platform's integers do.
    std::uint32_t sum = 0;
    // Added as unsigned because signed overflow is undefined; {4, 6, 5} gives 15.
    for (auto group : numberGrouping_) sum += static_cast<std::uint32_t>(group);
    return static_cast<std::int32_t>(sum);
}

const std::string& CardType::validate(const std::string& number) const {
    const auto& lengthMessage = testLength(platform::utf16Length32(number));
    // Compares addresses, which works because testLength returns a reference to the table entry
    // itself. The length must be settled first, as numberIsValidLuhn does not look at it.
    if (&lengthMessage != &cardValidationResult[0]) return lengthMessage;
    return numberIsValidLuhn(number);
}

std::uint64_t CardType::validateOpt(const std::string& number) const {
    // Typed numbers are ASCII: measure once and run the Luhn test over the bytes.
    if (platform::isAsciiText(number)) {
        // This branch must give the same flags as the general return at the end. With 16 digits
        // expected, 15 digits give 128 | 64 = 192, and 16 digits that fail Luhn give 1024 | 64 =
        // 1088.
        const std::int64_t full = maxLength();
        const auto length = static_cast<std::int64_t>(number.size());
        const auto lengthFlags = length == full  ? CardValidationFlag::valid
                                 : length < full ? CardValidationFlag::numberIncomplete
                                                 : CardValidationFlag::numberTooLong;
        // Tested before the length comparison, so an empty number is reported as incomplete
        // without luhnFailed.
        if (number.empty()) return lengthFlags | CardValidationFlag::numberIncomplete;
        if (length != full) return lengthFlags | CardValidationFlag::luhnFailed;
        return lengthFlags |
               (luhn(number.data(), number.size()) ? CardValidationFlag::valid : CardValidationFlag::luhnFailed);
    }
    return testLengthOpt(platform::utf16Length32(number)) | numberIsValidLuhnOpt(number);
}

std::uint64_t CardType::validateExpiryOpt(const std::shared_ptr<Expiry>& expiry) const {
    if (!requiresExpiry_) return CardValidationFlag::valid;
    // Validity comes before expiry because isExpired does not check that the month and year are
    // well formed.
    if (!expiry || !expiry->isValid()) return CardValidationFlag::expiryInvalid;
    if (expiry->isExpired()) return CardValidationFlag::expired;
    return CardValidationFlag::valid;
}

std::uint64_t CardType::validateCVCOpt(const std::string& code) const {
    if (!requiresCVC_) return CardValidationFlag::valid;
    const auto length = platform::utf16Length(code);
    // With the default CVCLength of 0, the empty code passes and a longer one is cvcInvalid.
    if (length > CVCLength_) return CardValidationFlag::cvcInvalid;
    if (length < CVCLength_) return CardValidationFlag::cvcTooShort;
    return CardValidationFlag::valid;
}

const std::string& CardType::validateCVC(const std::string& code) const { return message(validateCVCOpt(code)); }

const std::string& CardType::validateExpiry(const std::shared_ptr<Expiry>& expiry) const {
    return message(validateExpiryOpt(expiry));
}

const std::string& CardType::testLength(std::int32_t length) const { return message(testLengthOpt(length)); }

std::uint64_t CardType::testLengthOpt(std::int32_t length) const {
    const auto full = maxLength();
    if (length == full) return CardValidationFlag::valid;
    return length < full ? CardValidationFlag::numberIncomplete : CardValidationFlag::numberTooLong;
}

std::uint64_t CardType::numberIsValidLuhnOpt(const std::string& number) const {
    if (number.empty()) return CardValidationFlag::numberIncomplete;
    // Rejects a wrong length even when the digit sum would pass, unlike the message form
    // numberIsValidLuhn.
    if (platform::utf16Length(number) != maxLength()) return CardValidationFlag::luhnFailed;
    return passesLuhn(number) ? CardValidationFlag::valid : CardValidationFlag::luhnFailed;
}

const std::string& CardType::numberIsValidLuhn(const std::string& number) const {
    if (number.empty()) return message(CardValidationFlag::numberIncomplete);
    return message(passesLuhn(number) ? CardValidationFlag::valid : CardValidationFlag::luhnFailed);
}

// Copies of this type that share the old index keep it, because a new one is made rather than the
// old one changed. A pointer obtained earlier from identifyingPrefixIndex may dangle after this
// call.
void CardType::setIdentifyingDigits(std::optional<std::set<std::string>> digits) {
    identifyingDigits_ = std::move(digits);
    ++identifyingDigitsVersion_;
    prefixIndex_.reset();
    // An empty set leaves the index null, so it matches nothing, just like absent digits.
    if (identifyingDigits_ && !identifyingDigits_->empty())
        prefixIndex_ = std::make_shared<const CardPrefixIndex>(*identifyingDigits_);
}

// {300, 305} yields six texts, "300" to "305"; {34, 34} yields one, and a range whose first
// exceeds its last yields none.
std::set<std::string> CardType::prefixesFromRanges(std::initializer_list<std::pair<int, int>> ranges) {
    std::set<std::string> prefixes;
    for (const auto& [first, last] : ranges)
        for (int value = first; value <= last; ++value) prefixes.insert(std::to_string(value));
    return prefixes;
}

}  // namespace obrix
