#include "Platform/Security/PKCS12.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "Platform/Security/RSAExponent.h"

namespace obrix::platform {

OSStatus PKCS12Import(const std::vector<std::uint8_t>& data, const std::string& passphrase,
                      std::vector<ImportItem>* items) {
    if (!items) return errSecParam;
    items->clear();
    ERR_set_mark();
    struct Popper {
        ~Popper() { ERR_pop_to_mark(); }
    } popper;

    const unsigned char* p = data.data();
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())),
                                                         PKCS12_free);
    if (!file) return errSecDecode;
    const int length = static_cast<int>(passphrase.size());
    if (PKCS12_mac_present(file.get()) && !PKCS12_verify_mac(file.get(), passphrase.c_str(), length))
        return errSecAuthFailed;

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (!PKCS12_parse(file.get(), passphrase.c_str(), &key, &certificate, &others)) return errSecAuthFailed;
    sk_X509_pop_free(others, X509_free);
    auto leaf = Certificate::adopt(certificate);
    if (!key) return errSecSuccess;  // certificates only: no identity
    const OSStatus refusal = refusalOf(key);
    auto privateKey = SecKey::adopt(key, KeyClass::Private);
    if (!privateKey) return refusal;
    items->push_back(ImportItem{std::make_shared<Identity>(std::move(privateKey), std::move(leaf))});
    return errSecSuccess;
}

}  // namespace obrix::platform
