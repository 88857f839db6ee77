#pragma once

#include <cstdint>

namespace obrix::platform {

// Result codes of the security calls; 0 is success.
using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecInternalComponent = -2070;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecDecode = -26275;
// The key store cannot be used at all: no session bus, no Secret Service, a locked collection, a prompt.
inline constexpr OSStatus errSecMissingEntitlement = -34018;
inline constexpr OSStatus errSecVerifyFailed = -67808;

}  // namespace obrix::platform
