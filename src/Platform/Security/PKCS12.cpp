#include "Platform/Security/PKCS12.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "Platform/Security/RSAExponent.h"

namespace obrix::platform {

namespace {

// Well above what any tool writes (2048 is usual), and about a second of work here; a larger count would
// hold the caller for as long as its writer liked.
constexpr std::int64_t kMaxMacIterations = 10'000'000;

// A library context of the import's own with the default and the legacy algorithms: files in the older
// format protect their certificates with RC2-40, which the default provider lacks. The process's default
// context, and whatever its host loaded into it, stays as it is. Made once, kept for the process.
OSSL_LIB_CTX* importContext() {
    static OSSL_LIB_CTX* const context = [] {
        ERR_set_mark();
        OSSL_LIB_CTX* made = OSSL_LIB_CTX_new();
        if (made && !OSSL_PROVIDER_load(made, "default")) {
            OSSL_LIB_CTX_free(made);
            made = nullptr;
        }
        if (made) OSSL_PROVIDER_load(made, "legacy");  // without it, older files do not read
        ERR_pop_to_mark();
        return made;
    }();
    return context;
}

// The import's context as this thread's default while the file is read; other threads keep theirs.
class ImportContextScope {
public:
    ImportContextScope() {
        if (OSSL_LIB_CTX* context = importContext()) previous_ = OSSL_LIB_CTX_set0_default(context);
    }
    ~ImportContextScope() {
        if (previous_) OSSL_LIB_CTX_set0_default(previous_);
    }
    ImportContextScope(const ImportContextScope&) = delete;
    ImportContextScope& operator=(const ImportContextScope&) = delete;

private:
    OSSL_LIB_CTX* previous_ = nullptr;
};

bool macIterationsBounded(const PKCS12* file) {
    const ASN1_INTEGER* iterations = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, file);
    if (!iterations) return true;  // absent: one iteration
    std::int64_t count = 0;
    return ASN1_INTEGER_get_int64(&count, iterations) == 1 && count <= kMaxMacIterations;
}

// Copies through DER, so that what the caller keeps belongs to the process's default context.
EVP_PKEY* rehomedKey(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    EVP_PKEY_free(key);
    if (length < 1) return nullptr;
    const unsigned char* p = der;
    EVP_PKEY* copy = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, length);
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));
    return copy;
}

X509* rehomedCertificate(X509* certificate) {
    if (!certificate) return nullptr;
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    X509_free(certificate);
    if (length < 1) return nullptr;
    const unsigned char* p = der;
    X509* copy = d2i_X509(nullptr, &p, length);
    OPENSSL_free(der);
    return copy;
}

}  // namespace

OSStatus PKCS12Import(const std::vector<std::uint8_t>& data, const std::string& passphrase,
                      std::vector<ImportItem>* items) {
    if (!items) return errSecParam;
    items->clear();
    ERR_set_mark();
    struct Popper {
        ~Popper() { ERR_pop_to_mark(); }
    } popper;

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    {
        ImportContextScope scope;
        const unsigned char* p = data.data();
        std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(
            d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())), PKCS12_free);
        if (!file) return errSecDecode;
        if (!macIterationsBounded(file.get())) return errSecDecode;
        const int length = static_cast<int>(passphrase.size());
        if (PKCS12_mac_present(file.get()) && !PKCS12_verify_mac(file.get(), passphrase.c_str(), length))
            return errSecAuthFailed;

        STACK_OF(X509)* others = nullptr;
        if (!PKCS12_parse(file.get(), passphrase.c_str(), &key, &certificate, &others)) return errSecAuthFailed;
        sk_X509_pop_free(others, X509_free);
    }
    auto leaf = Certificate::adopt(rehomedCertificate(certificate));
    if (!key) return errSecSuccess;  // certificates only: no identity
    key = rehomedKey(key);
    if (!key) return errSecUnimplemented;  // not a key of ours to write as PKCS #1
    const OSStatus refusal = refusalOf(key);
    auto privateKey = SecKey::adopt(key, KeyClass::Private);
    if (!privateKey) return refusal;
    items->push_back(ImportItem{std::make_shared<Identity>(std::move(privateKey), std::move(leaf))});
    return errSecSuccess;
}

}  // namespace obrix::platform
