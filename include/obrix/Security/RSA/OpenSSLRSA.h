#pragma once

#include <optional>
#include <string>

#include <openssl/types.h>

#include <obrix/Util/Bytes.h>

// Block-wise RSA with PKCS #1 v1.5 padding on byte buffers of any length. The buffer is cut into chunks of
// k - 11 bytes (k: the modulus length in bytes), each encrypted into one k-byte block; decryption takes whole
// k-byte blocks and ignores bytes after the last one. isPublic picks the key half: for encryption, set is
// public-key encryption (random fill, type-2 blocks), clear is private-key encryption (type-1 blocks, the
// form of a raw signature); for decryption, set recovers type-1 blocks, clear type-2 blocks.
// A failed block gives nothing and one system-log line; other failures give nothing silently.
// Not for use from two threads with the same key at once.
namespace obrix {

// The key stays the caller's.
std::optional<Bytes> OpenSSL_RSA_DataEncryptWithKey(const Bytes& data, EVP_PKEY* key, bool isPublic);
std::optional<Bytes> OpenSSL_RSA_DataDecryptWithKey(const Bytes& data, EVP_PKEY* key, bool isPublic);

// The key as PEM text: PUBLIC KEY when isPublic is set, else an RSA private key without a pass phrase.
std::optional<Bytes> OpenSSL_RSA_EncryptDataWithPEM(const Bytes& data, const std::optional<Bytes>& pem,
                                                    bool isPublic);
std::optional<Bytes> OpenSSL_RSA_DecryptDataWithPEM(const Bytes& data, const std::optional<Bytes>& pem,
                                                    bool isPublic);

// The key as DER: SubjectPublicKeyInfo when isPublic is set, else PKCS #1 RSAPrivateKey.
std::optional<Bytes> OpenSSL_RSA_EncryptDataWithDER(const Bytes& data, const std::optional<Bytes>& der,
                                                    bool isPublic);
std::optional<Bytes> OpenSSL_RSA_DecryptDataWithDER(const Bytes& data, const std::optional<Bytes>& der,
                                                    bool isPublic);

// A public key of this modulus and exponent (unsigned big-endian): encryption, or decryption when isDecrypt.
std::optional<Bytes> OpenSSL_RSA_DataWithPublicModulus(const Bytes& data, const std::optional<Bytes>& modulus,
                                                       const std::optional<Bytes>& exponent, bool isDecrypt);

// The one-line Base64 card-data form of text under the hexadecimal modulus and exponent; data is not read.
// The empty text on failure.
std::string OpenSSL_RSA_DataWithPublicModulusStr(const Bytes& data, const std::optional<std::string>& text,
                                                 const std::optional<std::string>& modulus,
                                                 const std::optional<std::string>& exponent);

}  // namespace obrix
