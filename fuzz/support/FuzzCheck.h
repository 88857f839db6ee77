#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <obrix/Util/Logger.h>

// A broken promise of the code under test: reported and ended like a sanitizer finding, so that
// libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace obrix::fuzz {

// The input as text, bytes unchanged.
inline std::string text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Log lines are not what is under test: they go nowhere.
inline void quietLog() {
    static const bool quiet = [] {
        obrix::Logger::setSink([](std::int32_t, const std::string&) {});
        return true;
    }();
    (void)quiet;
}

}  // namespace obrix::fuzz
