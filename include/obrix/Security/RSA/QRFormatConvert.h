#pragma once

#include <optional>
#include <string>

#include <obrix/Util/Bytes.h>

namespace obrix {

// RSA keys between PEM text, DER (X.509 SubjectPublicKeyInfo and PKCS #1) and their bare big-endian numbers.
// "DER" for a public key is SubjectPublicKeyInfo, "PKCS1" the bare RSAPublicKey; "DER" for a private key is
// the PKCS #1 RSAPrivateKey. Components are unsigned big-endian bytes, returned without leading zeros.
// Every operation gives nothing on failure and never logs.
class QRFormatConvert {
public:
    // The DER bytes of the first PEM block, whatever its label.
    static std::optional<Bytes> DERFromPEM(const std::optional<Bytes>& pem);
    // A PEM block with this label (PUBLIC KEY, RSA PRIVATE KEY, ...): Base64 in lines of 64, every line
    // ending in a line feed. Nothing only when the DER bytes are absent.
    static std::optional<Bytes> PEMFromDER(const std::optional<Bytes>& der, const std::string& header);
    static std::optional<Bytes> RSA_PUB_ModulusFromDER(const std::optional<Bytes>& der);
    static std::optional<Bytes> RSA_PUB_ExponentFromDER(const std::optional<Bytes>& der);
    static std::optional<Bytes> RSA_PUB_PKCS1FromDER(const std::optional<Bytes>& der);
    static std::optional<Bytes> RSA_PUB_DERFromPKCS1(const std::optional<Bytes>& pkcs1);
    // SubjectPublicKeyInfo when useDER is set, else PKCS #1 RSAPublicKey.
    static std::optional<Bytes> RSA_PUB_PKCS1FromModulus(const std::optional<Bytes>& modulus,
                                                         const std::optional<Bytes>& exponent, bool useDER);
    // Needs the modulus, the public exponent, and either the private exponent or all five CRT values; a
    // component not given is written as 0. Nothing checks that the components belong together.
    static std::optional<Bytes> RSA_PRI_DERFromModulus(
        const std::optional<Bytes>& modulus, const std::optional<Bytes>& pubExponent,
        const std::optional<Bytes>& priExponent, const std::optional<Bytes>& prime1,
        const std::optional<Bytes>& prime2, const std::optional<Bytes>& exponent1,
        const std::optional<Bytes>& exponent2, const std::optional<Bytes>& coefficient);
};

}  // namespace obrix
