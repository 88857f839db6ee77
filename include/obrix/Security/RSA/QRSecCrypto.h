#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Security/SecKey.h>
#include <obrix/Util/Bytes.h>

namespace obrix {

using platform::SecKey;

// Keys for block-wise RSA from a certificate, a PKCS #12 file, the desktop's key store or PKCS #1 data.
// Every key returned is the caller's. Failed platform calls write their status to the system log; no line
// carries key material or a password.
class QRSecCrypto {
public:
    // The public key of a DER X.509 certificate (no trust decision is made).
    static std::shared_ptr<SecKey> RSASecKeyCreatePublicWithX509CertData(const std::optional<Bytes>& certificate);
    // The private key of the file's first identity; the password goes to the import only.
    static std::shared_ptr<SecKey> RSASecKeyCreatePrivateWithP12Data(const std::optional<Bytes>& p12,
                                                                     const std::optional<std::string>& password);
    // The key stored under the tag and key class; when there is none, the data is stored there and its key
    // returned. A stored key is returned unchanged: the data is then neither compared nor stored. The look-up
    // and the add are one step for all threads and processes of the user: callers adding under one tag and
    // class at once all get the one key stored.
    static std::shared_ptr<SecKey> RSASecKeyCreateWithData(const std::optional<Bytes>& data,
                                                           const std::optional<std::string>& appTag, bool isPublic);
    // PKCS #1 RSAPublicKey DER through the key store.
    static std::shared_ptr<SecKey> RSASecKeyCreatePublicWithPKCS1Data(const std::optional<Bytes>& data,
                                                                      const std::optional<std::string>& appTag);
    // PKCS #1 RSAPrivateKey DER through the key store.
    static std::shared_ptr<SecKey> RSASecKeyCreatePrivateWithDERData(const std::optional<Bytes>& data,
                                                                     const std::optional<std::string>& appTag);
    // A key from PKCS #1 data alone, nothing stored.
    static std::shared_ptr<SecKey> RSASecKeyCreateWithDERData_iOS10(const std::optional<Bytes>& data, bool isPublic);
};

// Block-wise PKCS #1 v1.5 with a platform key: chunks of k - 11 bytes, one k-byte block each.
// Public-key encryption (isPublic set) or raw signature (clear); nothing for no key or an empty receiver.
std::optional<Bytes> RSAEncryptDataWithKey(const Bytes& data, const std::shared_ptr<SecKey>& key, bool isPublic);
std::optional<Bytes> RSAEncryptDataWithPublicKey(const Bytes& data, const std::shared_ptr<SecKey>& key);
// Whole k-byte blocks, the rest ignored; fewer than k bytes give an empty buffer.
std::optional<Bytes> RSADecryptDataWithPrivateKey(const Bytes& data, const std::shared_ptr<SecKey>& key);
std::optional<Bytes> RSASignDataWithPrivateKey(const Bytes& data, const std::shared_ptr<SecKey>& key);
// True when signature is one valid block for each chunk of rawData, in order.
bool RSAVerifyWithRawData(const Bytes& signature, const std::optional<Bytes>& rawData,
                          const std::shared_ptr<SecKey>& key);

}  // namespace obrix
