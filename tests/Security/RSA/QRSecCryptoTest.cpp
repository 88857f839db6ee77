/*
 * Drives the RSA key import, encryption, decryption, signing and verification functions with one
 * key pair and checks both what they return and the exact system log lines they leave. The fixture
 * imports both halves of the key before each test and empties the log capture, so every line found
 * later comes from the test itself. The import tests feed DER keys, certificates and PKCS #12
 * files, sound and damaged. The block tests rest on a block size k of 256 bytes, of which PKCS #1
 * v1.5 padding takes at least 11, leaving 245 bytes of data per block. Several results are also
 * checked against OpenSSL directly, so that an error made alike in both directions would still
 * show.
 */
#include <obrix/Security/RSA/QRSecCrypto.h>

#include <gtest/gtest.h>

#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <chrono>
#include <functional>

#include <obrix/Security/RSA/OpenSSLRSA.h>
#include <obrix/Security/RSA/QRFormatConvert.h>

#include "support/OpenSSLToolKeys.h"
#include "support/SystemLogCapture.h"

namespace obrix {
namespace {

using test::ToolKey;

// The bytes run 5, 36, 67 and so on modulo 256. As 31 is odd, no value repeats within 256
// positions, and neighbouring 245-byte chunks differ: the first starts with 5, the second with
// 176. A lost, repeated or swapped chunk therefore changes the data.
Bytes counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 5);
    return bytes;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. An empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class QRSecCryptoTest : public test::ToolKeySuite {
protected:
    void SetUp() override {
        pub_ = QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(key().publicPKCS1, true);
        priv_ = QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(key().privateDER, false);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, which is why the
        // tests use pub_ and priv_ without checking them again.
        ASSERT_TRUE(pub_ && priv_);
        log_.clear();
    }

    std::shared_ptr<SecKey> pub_;
    std::shared_ptr<SecKey> priv_;
    test::SystemLogCapture log_;
};

TEST_F(QRSecCryptoTest, KeysFromData) {
    EXPECT_EQ(pub_->blockSize(), 256u);
    // Export gives back the imported bytes exactly: PKCS #1 for the public half, the original DER
    // for the private half. Later tests use this to show that a key from a certificate or a PKCS
    // #12 file is the same key.
    EXPECT_EQ(pub_->externalRepresentation(), key().publicPKCS1);
    EXPECT_EQ(priv_->externalRepresentation(), key().privateDER);
    // An absent value and an empty one are different cases here: std::nullopt returns null without
    // a log line, while empty Bytes count as bad data and log one.
    struct Row {
        const char* shows;
        std::optional<Bytes> data;
        bool isPublic;
        bool logs;
    } rows[] = {
        {"no data: nothing, silently", std::nullopt, true, false},
        {"SubjectPublicKeyInfo is not PKCS #1", key().publicDER, true, true},
        {"private data as public", key().privateDER, true, true},
        {"public data as private", key().publicPKCS1, false, true},
        {"empty data", Bytes{}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        log_.clear();
        EXPECT_EQ(QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(row.data, row.isPublic), nullptr);
        auto lines = log_.lines();
        // Fatal on purpose, since lines[0] is read next and would be out of range if nothing had
        // been logged.
        ASSERT_EQ(lines.size(), row.logs ? 1u : 0u);
        if (row.logs) {
            EXPECT_TRUE(startsWith(lines[0], "SecKeyCreateWithData ")) << lines[0];
        }
    }
}

TEST_F(QRSecCryptoTest, CertificatesPublicKey) {
    auto fromCertificate = QRSecCrypto::RSASecKeyCreatePublicWithX509CertData(key().certificateDER);
    ASSERT_TRUE(fromCertificate);
    EXPECT_EQ(fromCertificate->externalRepresentation(), key().publicPKCS1);
    // One surplus zero byte after a complete certificate must be refused. The list below also cuts
    // the last byte off, so the length has to match exactly in both directions.
    Bytes trailing = key().certificateDER;
    trailing.push_back(0);
    for (const auto& bad : std::vector<std::optional<Bytes>>{std::nullopt, Bytes{}, key().publicDER, trailing,
                                                              Bytes(key().certificateDER.begin(),
                                                                    key().certificateDER.end() - 1)})
        EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePublicWithX509CertData(bad), nullptr);
    // Unlike bad key data, which logs a SecKeyCreateWithData line, a bad certificate is turned
    // down silently. One check covers the good import and every bad row, as the log is not cleared
    // in between.
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoTest, PKCS12WithTheRightAndAWrongPassword) {
    // The two escaped bytes are one UTF-8 letter. The blank after them matters to the compiler
    // too: a hexadecimal escape takes in as many digits as follow, so an "a" directly behind it
    // would become part of the escape. Blanks and quotes check that the password reaches both the
    // tool and the import unchanged.
    const std::string password = "pass word with \xc3\xa4 and 'quotes'";
    const Bytes p12 = test::makeToolPKCS12(key(), password, "right");
    auto imported = QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, password);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->externalRepresentation(), key().privateDER);
    EXPECT_TRUE(log_.lines().empty());

    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, std::string("wrong")), nullptr);
    auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "SecPKCS12Import status:-25293");
    // The password that was tried must not appear in the log. The comparison above is not fatal,
    // so if the message ever changes this check still runs and reports a leak on its own.
    for (const auto& line : lines) EXPECT_EQ(line.find("wrong"), std::string::npos);

    log_.clear();
    // A missing password or missing file is quiet, in contrast to a wrong password above and to
    // unreadable content below.
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, std::nullopt), nullptr);
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(std::nullopt, password), nullptr);
    EXPECT_TRUE(log_.lines().empty());
    // A private key's DER is well-formed but is no PKCS #12 container. It gets a different status
    // from the wrong password, so the two causes can be told apart in the log.
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(key().privateDER, password), nullptr);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"SecPKCS12Import status:-26275"});
}

// A certificate for this public key, signed by the other key: only its key is read.
Bytes certificateFor(EVP_PKEY* subject, EVP_PKEY* signer) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    // The version field counts from zero, so 2 marks an X.509 v3 certificate.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    // This pointer belongs to the certificate and must not be freed here. Adding an entry through
    // it changes the subject in place, and the finished name is then copied in as the issuer.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("weak"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), subject);
    // X509_sign returns the signature's size, so 0 or less means failure. The empty result then
    // trips the caller's assertion on empty files.
    if (X509_sign(certificate.get(), signer, EVP_sha256()) <= 0) return {};
    // A null pointer makes i2d_X509 allocate the buffer, which is why OPENSSL_free releases it. A
    // negative length on failure is raised to 0, giving an empty result instead of a reversed
    // range.
    unsigned char* out = nullptr;
    const int length = i2d_X509(certificate.get(), &out);
    Bytes der(out, out + std::max(length, 0));
    OPENSSL_free(out);
    return der;
}

// A PKCS #12 file holding only this private key.
Bytes pkcs12Of(EVP_PKEY* key, const char* password) {
    // The null arguments leave out the friendly name, the certificate and the chain. The zeros
    // take the library's default algorithms and iteration counts.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(
        PKCS12_create(password, nullptr, key, nullptr, nullptr, 0, 0, 0, 0, 0), PKCS12_free);
    if (!file) return {};
    unsigned char* out = nullptr;
    const int length = i2d_PKCS12(file.get(), &out);
    Bytes der(out, out + std::max(length, 0));
    OPENSSL_free(out);
    return der;
}

// Exponents of 0, 1, 2 and none: no platform key is made from them, whichever way the key comes in.
TEST_F(QRSecCryptoTest, WeakExponentsMakeNoKey) {
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    // The d2i functions move this pointer past what they have read, so it is set to the start of
    // the next buffer before each parse.
    const unsigned char* p = key().privateDER.data();
    Key signer(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(key().privateDER.size())), EVP_PKEY_free);
    for (const auto& x : test::weakKeysOf(key())) {
        const std::optional<Bytes> publicPKCS1 = x.publicPKCS1;
        const std::optional<Bytes> privateDER = x.privateDER;
        p = publicPKCS1->data();
        Key weakPublic(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(publicPKCS1->size())), EVP_PKEY_free);
        p = privateDER->data();
        Key weakPrivate(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(privateDER->size())), EVP_PKEY_free);
        // The library itself has to accept these keys. Otherwise the null results below could come
        // from broken input and would say nothing about the refusal of weak exponents.
        ASSERT_TRUE(weakPublic && weakPrivate) << "exponent " << x.exponentName;
        const Bytes certificate = certificateFor(weakPublic.get(), signer.get());
        const Bytes p12 = pkcs12Of(weakPrivate.get(), "weak");
        ASSERT_FALSE(certificate.empty() || p12.empty()) << "exponent " << x.exponentName;
        // Each way in is paired with the log line it should leave; an empty text means no line at
        // all. The lambdas capture this iteration's locals by reference, so they must run before
        // the iteration ends. EVP_PKEY_dup hands over a separate key, because weakPublic still
        // frees its own.
        struct Path {
            const char* name;
            std::function<std::shared_ptr<SecKey>()> make;
            std::string line;  // the start of the one log line
        } paths[] = {
            {"public PKCS #1 data", [&] { return QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(publicPKCS1, true); },
             "SecKeyCreateWithData "},
            {"private PKCS #1 data", [&] { return QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(privateDER, false); },
             "SecKeyCreateWithData "},
            {"certificate", [&] { return QRSecCrypto::RSASecKeyCreatePublicWithX509CertData(certificate); },
             "SecTrustCreateWithCertificates status:-50"},
            {"PKCS #12", [&] { return QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, std::string("weak")); },
             "SecPKCS12Import status:-50"},
            {"adopting a library key", [&] { return SecKey::adopt(EVP_PKEY_dup(weakPublic.get()), platform::KeyClass::Public); },
             ""},
        };
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(path.name) + ", exponent " + x.exponentName);
            log_.clear();
            EXPECT_EQ(path.make(), nullptr);
            const auto lines = log_.lines();
            // The silent case needs its own branch, because an empty prefix would match any line
            // and hide an unexpected message.
            if (path.line.empty()) {
                EXPECT_TRUE(lines.empty());
            } else {
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_TRUE(startsWith(lines[0], path.line)) << lines[0];
            }
        }
    }
}

// The older format (RC2-40 certificates, triple-DES key) needs the library's legacy algorithms; they are
// loaded for the import only, and the process's default context stays without them.
TEST_F(QRSecCryptoTest, PKCS12InTheOlderFormat) {
    const std::string password = "legacy pass";
    const Bytes p12 = test::makeToolPKCS12(key(), password, "legacy", "-legacy");
    // The file is written out so that the command-line tool can describe it. The password sits
    // between single quotes in the shell command and so must not contain one itself.
    test::writeFileBytes(temp().file("legacy.p12"), p12);
    const std::string info = test::runTool("openssl pkcs12 -legacy -info -noout -passin 'pass:" + password +
                                           "' -in '" + temp().file("legacy.p12") + "' 2>&1");
    // Proves that the file really uses the old cipher. If the tool wrote a newer format, the
    // import would succeed without needing the legacy algorithms and the test would show nothing.
    ASSERT_NE(info.find("RC2"), std::string::npos) << info;

    auto imported = QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, password);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->externalRepresentation(), key().privateDER);
    EXPECT_TRUE(log_.lines().empty());
    // The key works outside the import's context.
    auto sealed = RSAEncryptDataWithPublicKey(counting(300), pub_);
    ASSERT_TRUE(sealed);
    // The halves come from different sources, pub_ from DER data and the private key from the PKCS
    // #12 file. The 300 bytes make two blocks, 245 and 55, so joining them is covered too.
    EXPECT_EQ(RSADecryptDataWithPrivateKey(*sealed, imported), counting(300));

    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(p12, std::string("wrong")), nullptr);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"SecPKCS12Import status:-25293"});
    // A null context means the process's default one. The check comes after a successful and a
    // failed import, so a provider left loaded there by either would be noticed.
    EXPECT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));
}

// A MAC iteration count far above any tool's would hold the caller for minutes: the file is refused unread.
TEST_F(QRSecCryptoTest, PKCS12WithAHugeIterationCountIsRefusedAtOnce) {
    const std::string password = "pass";
    const Bytes made = test::makeToolPKCS12(key(), password, "iterations");
    // The same file with the count raised (its MAC, made with the tool's count, is not recomputed).
    const unsigned char* p = made.data();
    // Parsed into a structure so that a single field can be changed and the whole encoded again
    // with correct DER lengths.
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> file(d2i_PKCS12(nullptr, &p, static_cast<long>(made.size())),
                                                         PKCS12_free);
    ASSERT_TRUE(file);
    const ASN1_INTEGER* iterations = nullptr;
    // The get0 call lends a pointer into the file's own structure, which must not be freed. It is
    // null if the file has no MAC or does not state a count, hence the assertion.
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, file.get());
    ASSERT_TRUE(iterations);
    // Writing through the borrowed pointer changes the file in place. The value is the largest a
    // 32-bit signed integer can hold, so it still reads as an ordinary positive count.
    ASSERT_EQ(ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(iterations), 0x7fffffff), 1);
    unsigned char* out = nullptr;
    const int length = i2d_PKCS12(file.get(), &out);
    ASSERT_GT(length, 0);
    const Bytes huge(out, out + length);
    OPENSSL_free(out);

    // The steady clock never jumps, so a change of the system time cannot upset the measurement.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(QRSecCrypto::RSASecKeyCreatePrivateWithP12Data(huge, password), nullptr);
    // Unbounded, the count takes minutes; refused, it takes no time at all. The margin is for loaded machines.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    // This is the status of unreadable content, not that of a wrong password, although the
    // password is the right one and the MAC no longer fits the stated count.
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"SecPKCS12Import status:-26275"});
}

// The number of blocks is the input length divided by 245, rounded up: 246 bytes need 2, and 1024
// bytes need 5, as four full chunks cover 980 and leave 44. Encryption and signing must agree on
// it.
TEST_F(QRSecCryptoTest, BlockCounts) {
    struct Row {
        const char* shows;
        std::size_t input;
        std::optional<std::size_t> blocks;
    } rows[] = {
        {"empty receiver gives nothing", 0, std::nullopt},
        {"one byte", 1, 1},
        {"k - 11 bytes: one block", 245, 1},
        {"k - 10 bytes: two blocks", 246, 2},
        {"1 KiB", 1024, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        auto sealed = RSAEncryptDataWithPublicKey(counting(row.input), pub_);
        auto signature = RSASignDataWithPrivateKey(counting(row.input), priv_);
        // These two are fatal because the lines below dereference both results.
        ASSERT_EQ(sealed.has_value(), row.blocks.has_value());
        ASSERT_EQ(signature.has_value(), row.blocks.has_value());
        if (!row.blocks) continue;
        EXPECT_EQ(sealed->size(), *row.blocks * k());
        EXPECT_EQ(signature->size(), *row.blocks * k());
        EXPECT_EQ(RSADecryptDataWithPrivateKey(*sealed, priv_), counting(row.input));
    }
    // A null key is refused without a log line. The check that follows covers the whole table as
    // well, since nothing clears the log in this test.
    EXPECT_EQ(RSAEncryptDataWithPublicKey(counting(4), nullptr), std::nullopt);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QRSecCryptoTest, DecryptionEdges) {
    const Bytes plain = counting(300);
    const Bytes sealed = *RSAEncryptDataWithPublicKey(plain, pub_);
    // 300 bytes seal into two blocks, 512 bytes. With five more the input is 517 bytes, which
    // still holds only two whole blocks.
    Bytes withTail = sealed;
    withTail.insert(withTail.end(), {9, 9, 9, 9, 9});
    // No result and an empty result are kept apart: empty input gives std::nullopt, while 200
    // bytes, holding no whole block, give a present but empty buffer. With the wrong key, one log
    // line is expected for the call, not one for each block.
    struct Row {
        const char* shows;
        Bytes input;
        std::shared_ptr<SecKey> key;
        std::optional<Bytes> output;
        std::vector<std::string> lines;
    } rows[] = {
        {"empty receiver: nothing", {}, priv_, std::nullopt, {}},
        {"fewer than k bytes: an empty buffer, no log line", Bytes(sealed.begin(), sealed.begin() + 200), priv_,
         Bytes{}, {}},
        {"2k + 5 bytes: the tail ignored", withTail, priv_, plain, {}},
        {"no key", sealed, nullptr, std::nullopt, {}},
        {"a wrong key", sealed, QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(other().privateDER, false), std::nullopt,
         {"SecKeyDecrypt status:-26275"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        log_.clear();
        EXPECT_EQ(RSADecryptDataWithPrivateKey(row.input, row.key), row.output);
        EXPECT_EQ(log_.lines(), row.lines);
    }
}

TEST_F(QRSecCryptoTest, SignaturesVerifyAndTamperingFails) {
    const Bytes raw = counting(600);  // three chunks
    const Bytes signature = *RSASignDataWithPrivateKey(raw, priv_);
    ASSERT_EQ(signature.size(), 3 * k());
    EXPECT_EQ(RSASignDataWithPrivateKey(raw, priv_), signature);  // deterministic
    EXPECT_TRUE(RSAVerifyWithRawData(signature, raw, pub_));

    // Puts the second block before the first and leaves the third alone. Length and content of
    // each block stay valid, so only a check of every block against the chunk at its own position
    // can catch it.
    Bytes swapped(signature.begin() + static_cast<std::ptrdiff_t>(k()), signature.begin() + static_cast<std::ptrdiff_t>(2 * k()));
    swapped.insert(swapped.end(), signature.begin(), signature.begin() + static_cast<std::ptrdiff_t>(k()));
    swapped.insert(swapped.end(), signature.begin() + static_cast<std::ptrdiff_t>(2 * k()), signature.end());
    Bytes flipped = signature;
    // Byte 263 is the eighth byte of the second block; the first block still verifies, so checking
    // must go on beyond it.
    flipped[k() + 7] ^= 0x01;
    Bytes oneMore = signature;
    oneMore.push_back(0);
    // Rows without a status line fail on size or on a missing argument. For example, 490 raw bytes
    // make two chunks, but the signature has three blocks. The others have matching counts (601
    // bytes are still three chunks) and fail on the signature itself.
    struct Row {
        const char* shows;
        Bytes signature;
        std::optional<Bytes> raw;
        std::shared_ptr<SecKey> key;
        bool logsVerifyStatus;
    } rows[] = {
        {"one byte less", Bytes(signature.begin(), signature.end() - 1), raw, pub_, false},
        {"one byte more", oneMore, raw, pub_, false},
        {"shorter than one block", Bytes(signature.begin(), signature.begin() + 100), raw, pub_, false},
        {"blocks in swapped order", swapped, raw, pub_, true},
        {"one bit changed in the second block", flipped, raw, pub_, true},
        {"raw data one byte longer (same chunk count)", signature, [&] { Bytes r = raw; r.push_back(1); return r; }(), pub_,
         true},
        {"raw data a chunk shorter", signature, Bytes(raw.begin(), raw.begin() + 490), pub_, false},
        {"another key", signature, raw, QRSecCrypto::RSASecKeyCreateWithDERData_iOS10(other().publicPKCS1, true), true},
        {"empty signature", {}, raw, pub_, false},
        {"no raw data", signature, std::nullopt, pub_, false},
        {"no key", signature, raw, nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        log_.clear();
        EXPECT_FALSE(RSAVerifyWithRawData(row.signature, row.raw, row.key));
        auto lines = log_.lines();
        // One line at most, even where two blocks are wrong, as in the swapped case.
        ASSERT_EQ(lines.size(), row.logsVerifyStatus ? 1u : 0u);
        if (row.logsVerifyStatus) {
            EXPECT_TRUE(startsWith(lines[0], "SecKeyRawVerify status:")) << lines[0];
        }
    }
}

TEST_F(QRSecCryptoTest, EachSignatureBlockIsRecoveredByTheLibraryHalf) {
    const Bytes raw = counting(500);
    const Bytes signature = *RSASignDataWithPrivateKey(raw, priv_);
    const unsigned char* p = key().publicDER.data();
    // d2i_PUBKEY reads the SubjectPublicKeyInfo form, which the import under test refuses; the
    // fixture uses the PKCS #1 form of the same key.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> library(
        d2i_PUBKEY(nullptr, &p, static_cast<long>(key().publicDER.size())), EVP_PKEY_free);
    for (std::size_t block = 0; block * k() < signature.size(); ++block) {
        SCOPED_TRACE(block);
        const Bytes one(signature.begin() + static_cast<std::ptrdiff_t>(block * k()),
                        signature.begin() + static_cast<std::ptrdiff_t>((block + 1) * k()));
        // Blocks of 256 bytes map to chunks of 245. For 500 bytes the third block covers 490 to
        // 500, and the minimum below keeps the end within the data.
        const std::size_t from = block * 245;
        const Bytes chunk(raw.begin() + static_cast<std::ptrdiff_t>(from),
                          raw.begin() + static_cast<std::ptrdiff_t>(std::min(raw.size(), from + 245)));
        // The public key recovers the chunk itself, which shows that a signature block holds the
        // padded raw data and no digest of it.
        EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(one, library.get(), true), chunk);
    }
    // And the other way: the library's private-key blocks verify here.
    const auto fromLibrary = OpenSSL_RSA_EncryptDataWithDER(raw, key().privateDER, false);
    ASSERT_TRUE(fromLibrary);
    EXPECT_TRUE(RSAVerifyWithRawData(*fromLibrary, raw, pub_));
    // Public-key blocks from the library decrypt here.
    const auto sealed = OpenSSL_RSA_EncryptDataWithDER(raw, key().publicDER, true);
    EXPECT_EQ(RSADecryptDataWithPrivateKey(*sealed, priv_), raw);
}

TEST_F(QRSecCryptoTest, EncryptionWithTheWrongHalfLogsOnce) {
    // The public half cannot sign. The data would need two blocks, yet only a single line is
    // expected, so the call must not go on to log the second.
    EXPECT_EQ(RSASignDataWithPrivateKey(counting(300), pub_), std::nullopt);
    EXPECT_EQ(log_.lines(), std::vector<std::string>{"SecKeyEncrypt/SecKeyRawSign status:-50"});
}

}  // namespace
}  // namespace obrix
