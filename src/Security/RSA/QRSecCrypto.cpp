/*
 * Obtains RSA keys from certificates, PKCS #12 containers or raw key data, and uses them on data
 * of any length by working block by block. Encryption and signing share one loop that cuts the
 * input into chunks of the block size less the padding; verification has to repeat the same cut,
 * and decryption walks whole blocks. Key makers return null on failure, the data functions nullopt
 * or false, and a failing platform status is logged.
 */
#include <obrix/Security/RSA/QRSecCrypto.h>

#include <algorithm>
#include <new>

#include <obrix/Platform/Security/SecStatus.h>
#include <obrix/Util/SystemLog.h>

#include "Platform/Security/Certificate.h"
#include "Platform/Security/KeyStore.h"
#include "Platform/Security/PKCS12.h"
#include "Platform/Security/SecKeyOperation.h"

namespace obrix {

namespace {

using platform::KeyClass;
using platform::OSStatus;
using Use = platform::SecKeyOperation::Use;

// The least that PKCS #1 v1.5 padding takes from a block: two zero bytes, a type byte and eight
// padding bytes. A 256-byte block thus carries at most 245 bytes of data.
constexpr std::size_t kPaddingOverhead = 11;

void logStatus(const char* call, OSStatus status) { SystemLog::write(std::string(call) + " status:" + std::to_string(status)); }

}  // namespace

std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreatePublicWithX509CertData(const std::optional<Bytes>& certificate) {
    if (!certificate) return nullptr;
    auto parsed = platform::Certificate::createWithData(*certificate);
    if (!parsed) return nullptr;
    OSStatus status = platform::errSecSuccess;
    auto key = parsed->copyPublicKey(&status);
    // The status only feeds the log; the caller gets whatever key the copy returned.
    if (status != platform::errSecSuccess) logStatus("SecTrustCreateWithCertificates", status);
    return key;
}

std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(const std::optional<Bytes>& p12,
                                                                       const std::optional<std::string>& password) {
    if (!p12 || !password) return nullptr;
    std::vector<platform::ImportItem> items;
    const OSStatus status = platform::PKCS12Import(*p12, *password, &items);
    if (status != platform::errSecSuccess) logStatus("SecPKCS12Import", status);
    // Only the first imported item is used, and its identity, not the import status, decides
    // whether to go on.
    if (items.empty() || !items.front().identity) return nullptr;
    std::shared_ptr<SecKey> key;
    const OSStatus copied = items.front().identity->copyPrivateKey(&key);
    if (copied != platform::errSecSuccess) logStatus("SecIdentityCopyPrivateKey", copied);
    return key;
}

// A key already stored under the same tag and class wins: it is returned and the given data is
// ignored. New key data therefore needs a new tag, or the old item removed first.
std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreateWithData(const std::optional<Bytes>& data,
                                                             const std::optional<std::string>& appTag, bool isPublic) {
    if (!data || !appTag) return nullptr;
    const platform::KeyQuery query{isPublic ? KeyClass::Public : KeyClass::Private, *appTag};
    std::shared_ptr<SecKey> key;
    // Two callers adding under one tag and class at once would store two items and hold different keys.
    const platform::KeyStoreAddLock lock;
    // The lock's status starts the chain, so a failed lock skips both lookup and add and goes
    // straight to the logging below.
    OSStatus status = lock.status();
    if (status == platform::errSecSuccess) status = platform::KeyStore::copyMatching(query, &key);
    // Adds only when the lookup found nothing; other lookup errors are kept and reported.
    if (status == platform::errSecItemNotFound) status = platform::KeyStore::add(query, *data, &key);
    if (status == platform::errSecMissingEntitlement)
        SystemLog::write("Please enable 'Keychain Sharing' in Project Capabilitys!!! status:" + std::to_string(status));
    else if (status != platform::errSecSuccess)
        SystemLog::write("status:" + std::to_string(status));
    return status == platform::errSecSuccess ? key : nullptr;
}

std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreatePublicWithPKCS1Data(const std::optional<Bytes>& data,
                                                                        const std::optional<std::string>& appTag) {
    return RSASecKeyCreateWithData(data, appTag, true);
}

std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreatePrivateWithDERData(const std::optional<Bytes>& data,
                                                                       const std::optional<std::string>& appTag) {
    return RSASecKeyCreateWithData(data, appTag, false);
}

// Builds the key directly from the data, with no tag and none of the lookup, add or locking done
// in RSASecKeyCreateWithData.
std::shared_ptr<SecKey> QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(const std::optional<Bytes>& data,
                                                                      bool isPublic) {
    if (!data) return nullptr;
    std::string error;
    auto key = SecKey::createWithData(*data, isPublic ? KeyClass::Public : KeyClass::Private, &error);
    if (!key) SystemLog::write("SecKeyCreateWithData " + error);
    return key;
}

std::optional<Bytes> RSAEncryptDataWithKey(const Bytes& data, const std::shared_ptr<SecKey>& key, bool isPublic) {
    if (!key || data.empty()) return std::nullopt;
    const std::size_t k = key->blockSize();
    // A block no larger than the padding has no room for data, and the chunk size below would be
    // zero or wrap around.
    if (k <= kPaddingOverhead) return std::nullopt;
    try {
        // With 256-byte blocks a chunk is 245 bytes, so 300 bytes of input go out as chunks of 245
        // and 55 and yield 512 bytes.
        const std::size_t chunk = k - kPaddingOverhead;
        // Each block is written in place: room for a whole block at the end, cut to what was written.
        Bytes output((data.size() + chunk - 1) / chunk * k);
        std::size_t end = 0;
        platform::SecKeyOperation operation(*key, isPublic ? Use::Encrypt : Use::Sign);
        for (std::size_t offset = 0; offset < data.size();) {
            const std::size_t length = std::min(chunk, data.size() - offset);
            // Passed in as the room available and read back as the length produced, so it is set
            // anew for each block.
            std::size_t written = k;
            if (output.size() - end < k) output.resize(end + k);
            const OSStatus status = operation.run(data.data() + offset, length, output.data() + end, &written);
            if (status != platform::errSecSuccess) {
                logStatus("SecKeyEncrypt/SecKeyRawSign", status);
                return std::nullopt;
            }
            // Advances by what was really written, so a short block leaves no gap before the next
            // one.
            end += written;
            offset += length;
        }
        output.resize(end);
        return output;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Bytes> RSAEncryptDataWithPublicKey(const Bytes& data, const std::shared_ptr<SecKey>& key) {
    return RSAEncryptDataWithKey(data, key, true);
}

std::optional<Bytes> RSADecryptDataWithPrivateKey(const Bytes& data, const std::shared_ptr<SecKey>& key) {
    if (!key || data.empty()) return std::nullopt;
    const std::size_t k = key->blockSize();
    if (k == 0) return std::nullopt;
    try {
        Bytes output;
        // Less than one block gives an empty result rather than nullopt.
        if (data.size() < k) return output;
        output.reserve(data.size());
        Bytes block(k);
        platform::SecKeyOperation operation(*key, Use::Decrypt);
        // Takes whole blocks only: 600 bytes with 256-byte blocks decrypt as two, and the last 88
        // bytes are not read.
        for (std::size_t offset = 0; offset + k <= data.size(); offset += k) {
            std::size_t written = k;
            const OSStatus status = operation.run(data.data() + offset, k, block.data(), &written);
            if (status != platform::errSecSuccess) {
                logStatus("SecKeyDecrypt", status);
                return std::nullopt;
            }
            // Padding makes the plaintext shorter than the block, so only the bytes reported as
            // written are appended.
            output.insert(output.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(written));
        }
        return output;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Bytes> RSASignDataWithPrivateKey(const Bytes& data, const std::shared_ptr<SecKey>& key) {
    // The data goes to the key operation as it is, with no hashing here, one signature block per
    // chunk.
    return RSAEncryptDataWithKey(data, key, false);
}

bool RSAVerifyWithRawData(const Bytes& signature, const std::optional<Bytes>& rawData,
                          const std::shared_ptr<SecKey>& key) {
    if (signature.empty() || !key || !rawData || rawData->empty()) return false;
    const std::size_t k = key->blockSize();
    if (k <= kPaddingOverhead) return false;
    const std::size_t chunk = k - kPaddingOverhead;
    const std::size_t chunks = (rawData->size() + chunk - 1) / chunk;
    // An exact match is required before anything is read, which keeps every block access below in
    // bounds. For 300 bytes of raw data and 256-byte blocks the signature must be 512 bytes.
    if (signature.size() != chunks * k) return false;
    platform::SecKeyOperation operation(*key, Use::Verify);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * chunk;
        const std::size_t length = std::min(chunk, rawData->size() - offset);
        const OSStatus status = operation.verify(rawData->data() + offset, length, signature.data() + i * k, k);
        // One failing block rejects the whole signature.
        if (status != platform::errSecSuccess) {
            logStatus("SecKeyRawVerify", status);
            return false;
        }
    }
    return true;
}

}  // namespace obrix
