// Any texts as the gateway's key (modulus and exponent in hexadecimal) and the card data: each form is
// either the empty text or a whole block of ciphertext.
#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "FuzzCheck.h"
#include "Security/RSA/RSAWrapper.h"

using namespace obrix;

namespace {

// The next line of the input, or the rest when no line break is left.
std::string nextLine(std::string& rest) {
    auto end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    // Lines: modulus, exponent, then the card data (line breaks included).
    std::string rest = fuzz::text(data, size);
    const std::string modulus = nextLine(rest);
    const std::string exponent = nextLine(rest);
    const std::string& cardData = rest;

    const RSAWrapper wrapper;
    const std::string hex = wrapper.performRSAEncryptionForData(cardData, modulus, exponent);
    if (!hex.empty()) {
        FUZZ_CHECK(hex.size() > 3 && hex.compare(0, 3, "RSA") == 0 && (hex.size() - 3) % 2 == 0);
        FUZZ_CHECK(hex.find_first_not_of("0123456789abcdef", 3) == std::string::npos);
    }
    const std::string base64 = wrapper.performRSAEncryptionForData_(cardData, modulus, exponent);
    if (!base64.empty()) {
        FUZZ_CHECK(base64.find_first_of("\r\n") == std::string::npos);
        gsize length = 0;
        guchar* decoded = g_base64_decode(base64.c_str(), &length);
        g_free(decoded);
        FUZZ_CHECK(length > 0);
        // One key, one block size, whichever form.
        if (!hex.empty()) FUZZ_CHECK(length == (hex.size() - 3) / 2);
    }
    // Absent texts are refused, never read.
    FUZZ_CHECK(wrapper.performRSAEncryptionForData(cardData, std::nullopt, exponent).empty());
    return 0;
}
