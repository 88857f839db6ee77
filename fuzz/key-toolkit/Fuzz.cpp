// Any bytes as a key for the key toolkit: as PEM text, as DER, as bare numbers and as hexadecimal text.
// The first byte picks the reading and the key half; each step either gives nothing or something that
// reads back as it should.
#include <cstddef>
#include <cstdint>

#include <obrix/Security/RSA/OpenSSLRSA.h>
#include <obrix/Security/RSA/QRFormatConvert.h>
#include <obrix/Util/HexText.h>

#include "FuzzCheck.h"

using namespace obrix;

namespace {

const Bytes kData = bytesFromString("4111111111111111=2612=123");

// Cuts the rest of the input at the first 0xFF byte.
Bytes cut(Bytes& rest) {
    Bytes head;
    auto at = std::find(rest.begin(), rest.end(), std::uint8_t{0xFF});
    head.assign(rest.begin(), at);
    rest.erase(rest.begin(), at == rest.end() ? at : at + 1);
    return head;
}

void checkPEMRoundTrip(const Bytes& der) {
    const auto pem = QRFormatConvert::PEMFromDER(der, "PUBLIC KEY");
    FUZZ_CHECK(pem.has_value());
    if (der.empty()) return;
    const auto back = QRFormatConvert::DERFromPEM(pem);
    FUZZ_CHECK(back && *back == der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const bool isPublic = (mode & 0x10) == 0;
    Bytes input(data + 1, data + size);

    switch (mode & 0x0F) {
    case 0: {  // PEM text
        if (auto der = QRFormatConvert::DERFromPEM(input)) checkPEMRoundTrip(*der);
        (void)OpenSSL_RSA_EncryptDataWithPEM(kData, input, isPublic);
        (void)OpenSSL_RSA_DecryptDataWithPEM(input, input, isPublic);
        break;
    }
    case 1: {  // DER, public or private
        checkPEMRoundTrip(input);
        if (auto modulus = QRFormatConvert::RSA_PUB_ModulusFromDER(input)) {
            FUZZ_CHECK(modulus->empty() || modulus->front() != 0);
            // A zero exponent writes as no bytes, so it reads as nothing beside the modulus.
            auto exponent = QRFormatConvert::RSA_PUB_ExponentFromDER(input);
            FUZZ_CHECK(!exponent || exponent->empty() || exponent->front() != 0);
            // The same numbers written again read back the same.
            auto again = exponent ? QRFormatConvert::RSA_PUB_PKCS1FromModulus(modulus, exponent, true) : std::nullopt;
            if (again) {
                FUZZ_CHECK(QRFormatConvert::RSA_PUB_ModulusFromDER(again) == modulus);
                FUZZ_CHECK(QRFormatConvert::RSA_PUB_ExponentFromDER(again) == exponent);
            }
        }
        if (auto pkcs1 = QRFormatConvert::RSA_PUB_PKCS1FromDER(input))
            (void)QRFormatConvert::RSA_PUB_DERFromPKCS1(pkcs1);
        (void)QRFormatConvert::RSA_PUB_DERFromPKCS1(input);
        (void)OpenSSL_RSA_EncryptDataWithDER(kData, input, isPublic);
        (void)OpenSSL_RSA_DecryptDataWithDER(kData, input, isPublic);
        break;
    }
    case 2: {  // bare numbers: modulus, exponent, then the private values, cut at 0xFF
        const Bytes modulus = cut(input);
        const Bytes exponent = cut(input);
        if (auto der = QRFormatConvert::RSA_PUB_PKCS1FromModulus(modulus, exponent, isPublic)) {
            if (isPublic) checkPEMRoundTrip(*der);
            else (void)QRFormatConvert::RSA_PUB_DERFromPKCS1(der);
        }
        (void)OpenSSL_RSA_DataWithPublicModulus(kData, modulus, exponent, false);
        (void)OpenSSL_RSA_DataWithPublicModulus(input, modulus, exponent, true);
        Bytes parts[6];
        for (auto& part : parts) part = cut(input);
        if (auto der = QRFormatConvert::RSA_PRI_DERFromModulus(modulus, exponent, parts[0], parts[1], parts[2],
                                                                parts[3], parts[4], parts[5]))
            (void)OpenSSL_RSA_EncryptDataWithDER(kData, der, false);
        break;
    }
    default: {  // hexadecimal text: modulus, exponent, then the data, cut at 0xFF
        const std::string text = stringFromBytes(input);
        if (auto bytes = dataFromHexString(text)) {
            const auto nul = text.find('\0');
            const auto counted = nul == std::string::npos ? text.size() : nul;
            FUZZ_CHECK(bytes->size() * 2 == counted);
            // Written out again, it reads back the same.
            FUZZ_CHECK(dataFromHexString(hexString(*bytes)) == bytes);
        }
        const std::string modulus = stringFromBytes(cut(input));
        const std::string exponent = stringFromBytes(cut(input));
        const std::string result = OpenSSL_RSA_DataWithPublicModulusStr({}, stringFromBytes(input), modulus, exponent);
        FUZZ_CHECK(result.find_first_of("\r\n") == std::string::npos);
        break;
    }
    }
    return 0;
}
