/*
 * Makes the certificates for a local TLS test server and keeps the good ones as PEM files in a
 * state folder. prepareServerIdentity loads the stored authority, then the stored leaf, and
 * remakes whichever is missing, unreadable, mismatched with its key or close to expiry. The
 * authority has to be settled first, because the leaf is checked against its key and signed with
 * it. makeCertificate builds both of them, and the deliberately faulty leaves too, from a CertSpec
 * and a signing key.
 */
#include "Certificates.h"

#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace sandbox {

namespace {

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;

const char* const kLoopbackNames = "DNS:localhost,IP:127.0.0.1,IP:::1";
const char* const kWrongHostName = "wrong-host.invalid";

Pkey generateServerKey() {
    // P-256 keys are quick to make, so a fresh state folder per test costs little.
    Pkey key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

// The context carries both certificates because values such as "hash" and "keyid:always" are
// computed from the subject's key and the issuer's identifier.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension refused");
    // X509_add_ext appends a copy, so ext still belongs to this function and has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

void setRandomSerial(X509* cert) {
    BIGNUM* bn = BN_new();
    if (!bn || BN_rand(bn, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) throw std::runtime_error("no serial");
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
}

struct CertSpec {
    std::string commonName;
    std::string subjectAltNames;  // empty for the authority
    bool authority = false;
    long notBeforeOffset = -kHour;  // seconds from now
    long notAfterOffset = 365 * kDay;
};

// Signs a certificate for key with issuerKey; issuer absent means self-signed.
Cert makeCertificate(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
    Cert cert(X509_new());
    if (!cert) throw std::runtime_error("no certificate");
    // Versions count from zero: 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    setRandomSerial(cert.get());
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.notAfterOffset);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Obrix Sandbox"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
    // A self-signed certificate takes its issuer name from its own subject, so the subject entries
    // must be filled in before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    // The hash is taken over the public key, so this has to follow X509_set_pubkey. A leaf's
    // authority key identifier is copied from the same extension in the authority.
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (spec.authority) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, spec.subjectAltNames.c_str());
    }
    // The signature covers all the fields set above, so signing comes last.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) throw std::runtime_error("certificate signing failed");
    return cert;
}

// Gives an empty owner both when the file cannot be opened and when its PEM does not parse;
// prepareServerIdentity answers either by making a new one.
template <class Owner, class Read>
Owner readPem(const std::filesystem::path& path, Read read) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return nullptr;
    Owner value(read(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return value;
}

Cert readCert(const std::filesystem::path& path) { return readPem<Cert>(path, PEM_read_X509); }
Pkey readKey(const std::filesystem::path& path) { return readPem<Pkey>(path, PEM_read_PrivateKey); }

// Writes through a temporary file and a rename, so a reader never sees half a file.
template <class Write>
void writeFile(const std::filesystem::path& path, mode_t mode, Write write) {
    auto temporary = path;
    // The temporary sits beside the target, which keeps the rename within one directory. If
    // writing fails, the existing target stays untouched.
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) throw std::runtime_error("cannot write " + temporary.string());
    FILE* f = fdopen(fd, "w");
    bool ok = f && write(f);
    // Closing flushes the buffer, so a full disk may only show up here. fclose also closes fd,
    // which leaves the direct close for when fdopen failed.
    if (f) ok = std::fclose(f) == 0 && ok;
    else ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + temporary.string());
    std::filesystem::rename(temporary, path);
}

void writeCert(const std::filesystem::path& path, X509* cert) {
    writeFile(path, 0644, [cert](FILE* f) { return PEM_write_X509(f, cert) == 1; });
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
    writeFile(path, 0600, [key](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

// True when the validity period has begun and will still be running marginSeconds from now. With a
// 30-day margin, a certificate ending in 20 days is refused. The OpenSSL comparisons return 0 for
// a malformed date, which also gives false.
bool currentlyValid(X509* cert, long marginSeconds) {
    time_t later = time(nullptr) + marginSeconds;
    return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 &&
           X509_cmp_time(X509_get0_notAfter(cert), &later) > 0;
}

// Checks the signature against the key rather than comparing issuer names, so a leaf signed by an
// earlier authority with the same name is rejected.
bool issuedBy(X509* leaf, EVP_PKEY* authorityKey) {
    return X509_verify(leaf, authorityKey) == 1 && X509_check_host(leaf, "localhost", 0, 0, nullptr) == 1 &&
           X509_check_ip_asc(leaf, "127.0.0.1", 0) == 1;
}

}  // namespace

// Matching is exact and case-sensitive. "none" is not accepted as text and gives nullopt like any
// unknown word.
std::optional<CertFault> parseCertFault(const std::string& text) {
    if (text == "self-signed") return CertFault::selfSigned;
    if (text == "expired") return CertFault::expired;
    if (text == "wrong-host") return CertFault::wrongHost;
    return std::nullopt;
}

ServerIdentity prepareServerIdentity(const std::filesystem::path& stateDir, CertFault fault) {
    std::filesystem::create_directories(stateDir);
    const auto caPath = stateDir / "ca.pem", caKeyPath = stateDir / "ca-key.pem";
    const auto leafPath = stateDir / "server.pem", leafKeyPath = stateDir / "server-key.pem";

    Cert authority = readCert(caPath);
    Pkey authorityKey = readKey(caKeyPath);
    // The null tests must stay first, since the later checks dereference both values.
    if (!authority || !authorityKey || X509_check_private_key(authority.get(), authorityKey.get()) != 1 ||
        !currentlyValid(authority.get(), 30 * kDay)) {
        authorityKey = generateServerKey();
        authority = makeCertificate({"Obrix Sandbox Test CA", "", true, -kHour, 10 * 365 * kDay},
                                    authorityKey.get(), nullptr, authorityKey.get());
        // The key goes first. If the run stops before the certificate is written, the next run
        // finds a pair that does not match and makes a new one.
        writeKey(caKeyPath, authorityKey.get());
        writeCert(caPath, authority.get());
        std::filesystem::remove(leafPath);
    }

    Cert leaf = readCert(leafPath);
    Pkey leafKey = readKey(leafKeyPath);
    if (!leaf || !leafKey || X509_check_private_key(leaf.get(), leafKey.get()) != 1 ||
        !issuedBy(leaf.get(), authorityKey.get()) || !currentlyValid(leaf.get(), kDay)) {
        leafKey = generateServerKey();
        leaf = makeCertificate({"localhost", kLoopbackNames}, leafKey.get(), authority.get(), authorityKey.get());
        writeKey(leafKeyPath, leafKey.get());
        writeCert(leafPath, leaf.get());
    }

    // Nothing below is written to disk, so the good leaf stored above is there for the next run.
    switch (fault) {
        case CertFault::none:
            break;
        case CertFault::selfSigned:
            leafKey = generateServerKey();
            leaf = makeCertificate({"localhost", kLoopbackNames}, leafKey.get(), nullptr, leafKey.get());
            break;
        case CertFault::expired:
            leafKey = generateServerKey();
            // Valid from 30 days ago until one day ago, a 29-day period already over. Names and
            // issuer are right, leaving the dates as the only reason to refuse it.
            leaf = makeCertificate({"localhost", kLoopbackNames, false, -30 * kDay, -kDay}, leafKey.get(),
                                   authority.get(), authorityKey.get());
            break;
        case CertFault::wrongHost:
            leafKey = generateServerKey();
            leaf = makeCertificate({kWrongHostName, std::string("DNS:") + kWrongHostName}, leafKey.get(),
                                   authority.get(), authorityKey.get());
            break;
    }
    return {std::move(leaf), std::move(leafKey), std::move(authority)};
}

}  // namespace sandbox
