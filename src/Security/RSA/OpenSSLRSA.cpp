#include <obrix/Security/RSA/OpenSSLRSA.h>

#include <algorithm>
#include <new>
#include <string_view>

#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <obrix/Util/SystemLog.h>

#include "Platform/Security/RSAExponent.h"
#include "Security/RSA/Base64.h"
#include "Security/RSA/OpenSSLHandles.h"
#include "Security/RSA/RSAWrapper.h"

namespace obrix {

namespace {

using namespace openssl;

constexpr std::size_t kPaddingOverhead = 11;

enum class Operation { PublicEncrypt, PrivateEncrypt, PublicDecrypt, PrivateDecrypt };

// A context for one operation on the key, PKCS #1 v1.5 padding, no digest.
KeyContext contextFor(EVP_PKEY* key, Operation operation) {
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context) return nullptr;
    int ready = 0;
    switch (operation) {
        case Operation::PublicEncrypt: ready = EVP_PKEY_encrypt_init(context.get()); break;
        case Operation::PrivateEncrypt: ready = EVP_PKEY_sign_init(context.get()); break;
        case Operation::PublicDecrypt: ready = EVP_PKEY_verify_recover_init(context.get()); break;
        case Operation::PrivateDecrypt: ready = EVP_PKEY_decrypt_init(context.get()); break;
    }
    if (ready <= 0 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0) return nullptr;
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // Newer libraries answer a bad type-2 block with random bytes; a failed block must be told as failed.
    if (operation == Operation::PrivateDecrypt)
        EVP_PKEY_CTX_ctrl_str(context.get(), OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, "0");
#endif
    return context;
}

// One block through the context: the count written (at most k), or the library's result (below 1).
int runBlock(EVP_PKEY_CTX* context, Operation operation, const std::uint8_t* in, std::size_t inLength,
             std::uint8_t* out, std::size_t capacity) {
    std::size_t written = capacity;
    int result = 0;
    switch (operation) {
        case Operation::PublicEncrypt: result = EVP_PKEY_encrypt(context, out, &written, in, inLength); break;
        case Operation::PrivateEncrypt: result = EVP_PKEY_sign(context, out, &written, in, inLength); break;
        case Operation::PublicDecrypt:
            result = EVP_PKEY_verify_recover(context, out, &written, in, inLength);
            break;
        case Operation::PrivateDecrypt: result = EVP_PKEY_decrypt(context, out, &written, in, inLength); break;
    }
    if (result <= 0) return result;
    return static_cast<int>(written);
}

// A key with a weak public exponent is no key: with 1, either half would hand the padded data back.
bool usableKey(const EVP_PKEY* key) { return key && platform::hasSoundPublicExponent(key); }

std::optional<Bytes> encryptBlocks(const Bytes& data, EVP_PKEY* key, bool isPublic) {
    if (!usableKey(key)) return std::nullopt;
    ErrorQueueMark mark;
    const int size = EVP_PKEY_get_size(key);
    if (size <= static_cast<int>(kPaddingOverhead)) return std::nullopt;
    const auto k = static_cast<std::size_t>(size);
    const Operation operation = isPublic ? Operation::PublicEncrypt : Operation::PrivateEncrypt;
    KeyContext context = contextFor(key, operation);
    if (!context) return std::nullopt;
    const std::size_t chunk = k - kPaddingOverhead;
    Bytes output;
    output.reserve((data.size() / chunk + 1) * k);
    Bytes block(k);
    std::size_t offset = 0;
    do {  // an empty buffer is one empty chunk
        const std::size_t length = std::min(chunk, data.size() - offset);
        const int result = runBlock(context.get(), operation, data.data() + offset, length, block.data(), k);
        if (result < 1) {
            SystemLog::write("RSA_public_encrypt error:" + std::to_string(result));
            return std::nullopt;
        }
        output.insert(output.end(), block.begin(), block.begin() + result);
        offset += length;
    } while (offset < data.size());
    if (output.empty()) return std::nullopt;
    return output;
}

std::optional<Bytes> decryptBlocks(const Bytes& data, EVP_PKEY* key, bool isPublic) {
    if (!usableKey(key)) return std::nullopt;
    ErrorQueueMark mark;
    const int size = EVP_PKEY_get_size(key);
    if (size <= 0) return std::nullopt;
    const auto k = static_cast<std::size_t>(size);
    if (data.size() < k) return std::nullopt;
    const Operation operation = isPublic ? Operation::PublicDecrypt : Operation::PrivateDecrypt;
    KeyContext context = contextFor(key, operation);
    if (!context) return std::nullopt;
    Bytes output;
    output.reserve(data.size());
    Bytes block(k);
    for (std::size_t offset = 0; offset + k <= data.size(); offset += k) {
        const int result = runBlock(context.get(), operation, data.data() + offset, k, block.data(), k);
        if (result < 1) {  // a block that gives no bytes counts as failed too
            SystemLog::write("RSA_private_decrypt error:" + std::to_string(result));
            return std::nullopt;
        }
        output.insert(output.end(), block.begin(), block.begin() + result);
    }
    if (output.empty()) return std::nullopt;
    return output;
}

// The DER of a PEM text's first block when it is one of the plain forms that this label names: no headers
// (a protected key has them), the body only Base64 and line ends. Text before the begin line is skipped,
// lines may end in CR LF. Nothing for anything else, which the library's PEM reader then takes.
std::optional<Bytes> plainPEMBody(const Bytes& pem, std::string_view label) {
    const std::string_view text(reinterpret_cast<const char*>(pem.data()), pem.size());
    const std::size_t begin = text.find("-----BEGIN ");
    if (begin == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(begin + 11);
    if (rest.substr(0, label.size()) != label || rest.substr(label.size(), 5) != "-----") return std::nullopt;
    std::size_t body = label.size() + 5;
    if (rest.substr(body, 1) == "\r") ++body;
    if (rest.substr(body, 1) != "\n") return std::nullopt;
    ++body;
    const std::size_t end = rest.find("-----END ", body);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view lines = rest.substr(body, end - body);
    if (!std::all_of(lines.begin(), lines.end(), [](char c) {
            return base64Value(static_cast<std::uint8_t>(c)) >= 0 || c == '=' || c == '\n' || c == '\r';
        }))
        return std::nullopt;
    const std::string_view endLine = rest.substr(end + 9);
    if (endLine.substr(0, label.size()) != label || endLine.substr(label.size(), 5) != "-----") return std::nullopt;
    return decodeBase64Lenient(lines);
}

// Never asks for a pass phrase: a protected key does not read.
int noPassphrase(char*, int, int, void*) { return -1; }

// PUBLIC KEY and RSA PRIVATE KEY blocks go from Base64 to the DER readers: the library's PEM reader sets up
// its decoders anew for every read, which costs more than the blocks of a short buffer.
Key keyFromPEM(const Bytes& pem, bool isPublic) {
    ErrorQueueMark mark;
    if (auto der = plainPEMBody(pem, isPublic ? "PUBLIC KEY" : "RSA PRIVATE KEY"))
        return isPublic ? readPublicKeyInfo(*der) : readPKCS1PrivateKey(*der);
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    if (isPublic) return onlyRSA(PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassphrase, nullptr));
    return onlyRSA(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr));
}

Key keyFromDER(const Bytes& der, bool isPublic) {
    ErrorQueueMark mark;
    return isPublic ? readPublicKeyInfo(der) : readPKCS1PrivateKey(der);
}

template <typename Run>
std::optional<Bytes> guarded(Run run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Bytes> OpenSSL_RSA_DataEncryptWithKey(const Bytes& data, EVP_PKEY* key, bool isPublic) {
    return guarded([&] { return encryptBlocks(data, key, isPublic); });
}

std::optional<Bytes> OpenSSL_RSA_DataDecryptWithKey(const Bytes& data, EVP_PKEY* key, bool isPublic) {
    return guarded([&] { return decryptBlocks(data, key, isPublic); });
}

std::optional<Bytes> OpenSSL_RSA_EncryptDataWithPEM(const Bytes& data, const std::optional<Bytes>& pem,
                                                    bool isPublic) {
    if (!pem) return std::nullopt;
    Key key = keyFromPEM(*pem, isPublic);
    return OpenSSL_RSA_DataEncryptWithKey(data, key.get(), isPublic);
}

std::optional<Bytes> OpenSSL_RSA_DecryptDataWithPEM(const Bytes& data, const std::optional<Bytes>& pem,
                                                    bool isPublic) {
    if (!pem) return std::nullopt;
    Key key = keyFromPEM(*pem, isPublic);
    return OpenSSL_RSA_DataDecryptWithKey(data, key.get(), isPublic);
}

std::optional<Bytes> OpenSSL_RSA_EncryptDataWithDER(const Bytes& data, const std::optional<Bytes>& der,
                                                    bool isPublic) {
    if (!der || der->empty()) return std::nullopt;
    Key key = keyFromDER(*der, isPublic);
    return OpenSSL_RSA_DataEncryptWithKey(data, key.get(), isPublic);
}

std::optional<Bytes> OpenSSL_RSA_DecryptDataWithDER(const Bytes& data, const std::optional<Bytes>& der,
                                                    bool isPublic) {
    if (!der || der->empty()) return std::nullopt;
    Key key = keyFromDER(*der, isPublic);
    return OpenSSL_RSA_DataDecryptWithKey(data, key.get(), isPublic);
}

std::optional<Bytes> OpenSSL_RSA_DataWithPublicModulus(const Bytes& data, const std::optional<Bytes>& modulus,
                                                       const std::optional<Bytes>& exponent, bool isDecrypt) {
    if (!modulus || !exponent) return std::nullopt;
    Key key;
    {
        ErrorQueueMark mark;
        BigNum n = numberFromBytes(*modulus);
        BigNum e = numberFromBytes(*exponent);
        if (!n || !e) return std::nullopt;
        key = rsaPublicKey(*n, *e);
    }
    if (isDecrypt) return OpenSSL_RSA_DataDecryptWithKey(data, key.get(), true);
    return OpenSSL_RSA_DataEncryptWithKey(data, key.get(), true);
}

std::string OpenSSL_RSA_DataWithPublicModulusStr(const Bytes&, const std::optional<std::string>& text,
                                                 const std::optional<std::string>& modulus,
                                                 const std::optional<std::string>& exponent) {
    return RSAWrapper().performRSAEncryptionForData_(text, modulus, exponent);
}

}  // namespace obrix
