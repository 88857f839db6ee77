// Any text typed or pasted into the card number: type detection, grouping, ungrouping, caret mapping
// and the number and security-code checks of the type found.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <glib.h>

#include "CardEntry/Services/CardNumberFormatter.h"
#include "CardEntry/Services/CardTypeRegister.h"
#include "FuzzCheck.h"

using namespace obrix;

namespace {

bool validFlags(std::uint64_t flags) { return flags != 0; }

std::size_t utf16Length(const std::string& text) {
    glong units = 0;
    gunichar2* converted = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
    g_free(converted);
    return converted ? static_cast<std::size_t>(units) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    // The first four bytes place a caret (a field's carets are never negative); the rest is the text.
    std::uint32_t bits = 0;
    if (size >= 4) {
        std::memcpy(&bits, data, 4);
        data += 4;
        size -= 4;
    }
    const auto caret = static_cast<std::int32_t>(bits & 0x7fffffffu);
    const std::string text = fuzz::text(data, size);

    static const auto shared = CardTypeRegister::sharedCardTypeRegister();
    CardNumberFormatter formatter("-", shared);

    auto type = shared->CardTypeFind(text);
    FUZZ_CHECK(type != nullptr);

    const std::string grouped = formatter.format(text);
    FUZZ_CHECK(formatter.currCardType() != nullptr);
    FUZZ_CHECK(g_utf8_validate_len(grouped.data(), grouped.size(), nullptr));
    FUZZ_CHECK(grouped.empty() || (grouped.front() != '-' && grouped.back() != '-'));
    FUZZ_CHECK(grouped.find("--") == std::string::npos);

    const std::string digits = formatter.unformat(grouped);
    FUZZ_CHECK(digits.find('-') == std::string::npos);
    FUZZ_CHECK(formatter.unformat(text).find('-') == std::string::npos);

    // Grouping the digits of a grouped number again gives the same groups. Detection reads the text as
    // it is, so this holds where the text is plain digits only.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        CardNumberFormatter again("-", shared);
        FUZZ_CHECK(again.format(digits) == grouped);
    }

    // A caret within the grouped text stands after a count of its digits; a count of digits has its
    // caret within the grouped text, or 0 when there are fewer digits.
    const auto digitCount = static_cast<std::int32_t>(utf16Length(digits));
    const auto groupedLength = static_cast<std::int32_t>(utf16Length(grouped));
    const std::int32_t within = groupedLength > 0 ? caret % (groupedLength + 1) : 0;
    const std::int32_t plain = formatter.indexInUnformattedString(within, grouped);
    FUZZ_CHECK(plain >= 0 && plain <= digitCount);
    const std::int32_t placed = formatter.indexInFormattedString(caret, digits);
    FUZZ_CHECK(placed >= 0 && placed <= groupedLength);
    if (caret > digitCount) FUZZ_CHECK(placed == 0);
    (void)formatter.indexInUnformattedString(caret, text);
    (void)formatter.split(text, CardNumberRegex("(\\d{1,4})(\\d{1,4})?"));

    const auto& found = formatter.currCardType();
    FUZZ_CHECK(validFlags(found->validateOpt(digits)));
    FUZZ_CHECK(validFlags(found->numberIsValidLuhnOpt(text)));
    FUZZ_CHECK(validFlags(found->validateCVCOpt(text)));
    (void)found->validate(digits);
    (void)found->validateCVC(text);
    return 0;
}
