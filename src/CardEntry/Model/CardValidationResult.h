#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace obrix {

// The messages of the card checks, readable by the merchant app. Entry 0 belongs to the flag
// CardValidationFlag::valid; entry i (1 to 10) to the flag 1 << (i - 1). A message-form check returns a reference to
// the entry itself, so callers may compare by address as well as by content.
extern const std::array<std::string, 11> cardValidationResult;

// The flags of the flag-form checks. Exactly `valid` alone means valid; `valid` together with another
// flag (a full-length number that fails the Luhn test) does not.
namespace CardValidationFlag {
inline constexpr std::uint64_t numberDoesNotMatchType = 1;
inline constexpr std::uint64_t cvcTooShort = 2;
inline constexpr std::uint64_t cvcInvalid = 4;
inline constexpr std::uint64_t expired = 8;
inline constexpr std::uint64_t expiryInvalid = 16;
inline constexpr std::uint64_t numberNotNumeric = 32;
inline constexpr std::uint64_t luhnFailed = 64;
inline constexpr std::uint64_t numberIncomplete = 128;
inline constexpr std::uint64_t typeNotInferred = 256;
inline constexpr std::uint64_t numberTooLong = 512;
inline constexpr std::uint64_t valid = 1024;
}  // namespace CardValidationFlag

}  // namespace obrix
