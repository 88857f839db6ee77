/*
 * Checks the two encryption calls of RSAWrapper, one giving "RSA" plus hexadecimal digits and the
 * other Base64, by decrypting their results with OpenSSL and the matching private key. PKCS #1
 * v1.5 padding is random, so results are compared after decryption and not as text. A single
 * 2048-bit key is generated for the process and shared, and the Form value sends the same rows
 * through both calls. The helpers check the outer form of a result strictly before they decode it.
 * Failing input must give an empty text, no log line and no entry in OpenSSL's error queue.
 */
#include "Security/RSA/RSAWrapper.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace obrix {
namespace {

using Bytes8 = std::vector<unsigned char>;

// A private key made for the tests, with its public half as the gateway sends it.
struct TestKey {
    // Shared ownership lets a TestKey be copied; the deleter given in makeKey frees the key with
    // the last copy.
    std::shared_ptr<EVP_PKEY> key;
    std::string modulusHex;   // upper case, as the crypto library writes it
    std::string exponentHex;
    // The modulus length in bytes, 256 for 2048 bits. It stays 0 if no key could be made.
    std::size_t k = 0;
};

std::string bnParamHex(EVP_PKEY* key, const char* name) {
    // Starts as null so that the library allocates the number, which is freed below. The
    // hexadecimal text is a separate allocation and needs OPENSSL_free. BN_bn2hex writes whole
    // bytes, so 65537 comes out as 010001, with a leading zero.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return "";
    char* hex = BN_bn2hex(bn);
    std::string text(hex);
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

TestKey makeKey(unsigned bits) {
    TestKey made;
    made.key.reset(EVP_RSA_gen(bits), EVP_PKEY_free);
    // A failed generation leaves a null key and k at 0, which the fixture's SetUp turns into a
    // test failure.
    if (!made.key) return made;
    made.modulusHex = bnParamHex(made.key.get(), OSSL_PKEY_PARAM_RSA_N);
    made.exponentHex = bnParamHex(made.key.get(), OSSL_PKEY_PARAM_RSA_E);
    made.k = static_cast<std::size_t>(EVP_PKEY_get_size(made.key.get()));
    return made;
}

const TestKey& key2048() {
    // Generating a key is slow, so it happens once, on first use. Later callers get the same
    // object.
    static const TestKey key = makeKey(2048);
    return key;
}

std::string lower(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Gives no value when any step fails, which stays distinct from an empty message that decrypted
// correctly.
std::optional<std::string> decrypt(const TestKey& key, const Bytes8& ciphertext) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return std::nullopt;
    std::size_t length = 0;
    // With a null output the call only reports the largest size needed, here up to k bytes. The
    // second call writes the data and sets length to the true size, for example 31 for the usual
    // card text, so the buffer has to be cut to it.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, ciphertext.data(), ciphertext.size()) <= 0)
        return std::nullopt;
    Bytes8 plain(length);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, ciphertext.data(), ciphertext.size()) <= 0)
        return std::nullopt;
    return std::string(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(length));
}

// The ciphertext of a hexadecimal result, checking its form on the way: "RSA", then 2k lowercase digits.
std::optional<Bytes8> ciphertextOfHex(const std::string& text, std::size_t k) {
    EXPECT_EQ(text.size(), 3 + 2 * k) << text;
    // Repeats the size test because EXPECT_EQ reports a mismatch but carries on. Past this point
    // the number of digits is even, so reading text[i + 1] stays in range.
    if (text.size() != 3 + 2 * k || text.compare(0, 3, "RSA") != 0) return std::nullopt;
    Bytes8 bytes;
    for (std::size_t i = 3; i < text.size(); i += 2) {
        // Upper-case digits give -1 on purpose: the output must be lower case even though the key
        // texts are upper case.
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            ADD_FAILURE() << "not a lowercase hexadecimal digit at " << i << ": " << text;
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

// The ciphertext of a Base64 result: one line of the standard alphabet, exactly k bytes.
std::optional<Bytes8> ciphertextOfBase64(const std::string& text, std::size_t k) {
    EXPECT_EQ(text.size(), 4 * ((k + 2) / 3)) << text;
    for (char c : text) {
        // This has to come before decoding, as GLib's decoder skips characters outside the
        // alphabet and would hide a stray line break.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) {
            ADD_FAILURE() << "not a Base64 character: " << static_cast<int>(c);
            return std::nullopt;
        }
    }
    gsize length = 0;
    // GLib allocates the result, so it is copied and then released with g_free.
    guchar* decoded = g_base64_decode(text.c_str(), &length);
    Bytes8 bytes(decoded, decoded + length);
    g_free(decoded);
    EXPECT_EQ(bytes.size(), k);
    return bytes;
}

enum class Form { Hex, Base64 };

std::string encrypt(Form form, const std::optional<std::string>& data, const std::optional<std::string>& modulus,
                    const std::optional<std::string>& exponent) {
    // Each call gets a new instance; reuse of one instance is covered by
    // TwoCallsDifferAndDecryptAlike.
    RSAWrapper wrapper;
    return form == Form::Hex ? wrapper.performRSAEncryptionForData(data, modulus, exponent)
                             : wrapper.performRSAEncryptionForData_(data, modulus, exponent);
}

// No value means either a malformed result or one that does not decrypt; a malformed one has
// already recorded its own failure.
std::optional<std::string> decryptResult(Form form, const std::string& result, const TestKey& key) {
    auto ciphertext = form == Form::Hex ? ciphertextOfHex(result, key.k) : ciphertextOfBase64(result, key.k);
    if (!ciphertext) return std::nullopt;
    return decrypt(key, *ciphertext);
}

const char* formName(Form form) { return form == Form::Hex ? "hex" : "base64"; }

class RSAWrapperTest : public ::testing::Test {
protected:
    // Stops the test before its body can use a missing key. The size is pinned because one test
    // expects fixed result lengths.
    void SetUp() override { ASSERT_NE(key2048().key, nullptr) << "no test key"; ASSERT_EQ(key2048().k, 256u); }
    const TestKey& key = key2048();
};

TEST_F(RSAWrapperTest, ResultsDecryptToThePlaintext) {
    const std::string card = "cardNo=4111111111111111,cvv=123";
    // Joined from pieces because a string built from a plain literal would end at the first NUL.
    const std::string withNul = std::string("cardNo=4111111111111111") + '\0' + ",cvv=123";
    struct Row {
        const char* shows;
        std::string data;
        std::string modulus, exponent;
        // What each form's result decrypts to; none: that form gives the empty text.
        std::optional<std::string> hexPlain, base64Plain;
    };
    // The row with k - 10 bytes shows how the two forms differ: 10 + 1 + 235 is 246 bytes, one
    // more than fits, so the hexadecimal form fails. Base64 stops at the NUL, sees ten bytes and
    // succeeds.
    const std::vector<Row> rows = {
        {"card data, upper-case key", card, key.modulusHex, key.exponentHex, card, card},
        {"card data, lower-case key", card, lower(key.modulusHex), lower(key.exponentHex), card, card},
        {"mixed-case key", card, lower(key.modulusHex.substr(0, 100)) + key.modulusHex.substr(100), key.exponentHex,
         card, card},
        {"leading zeros in the key texts do not change k", card, "0000" + key.modulusHex, "000" + key.exponentHex,
         card, card},
        {"an empty text is one block with an empty message", "", key.modulusHex, key.exponentHex, "", ""},
        {"exactly k - 11 bytes", std::string(key.k - 11, 'x'), key.modulusHex, key.exponentHex,
         std::string(key.k - 11, 'x'), std::string(key.k - 11, 'x')},
        {"a NUL inside: Base64 takes the bytes before it, hex all", withNul, key.modulusHex, key.exponentHex, withNul,
         "cardNo=4111111111111111"},
        {"a NUL first: Base64 encrypts the empty message", std::string(1, '\0') + "abc", key.modulusHex,
         key.exponentHex, std::string(1, '\0') + "abc", ""},
        {"k - 10 bytes with a NUL before the limit: Base64 fits", std::string(10, 'a') + '\0' + std::string(key.k - 21, 'b'),
         key.modulusHex, key.exponentHex, std::nullopt, "aaaaaaaaaa"},
        {"UTF-8 text is encrypted byte for byte", "cardNo=\xc3\xa9\xe2\x82\xac", key.modulusHex, key.exponentHex,
         "cardNo=\xc3\xa9\xe2\x82\xac", "cardNo=\xc3\xa9\xe2\x82\xac"},
        // BN_hex2bn reads the leading run of hexadecimal digits and ignores the rest.
        {"text after the leading digits is ignored", card, key.modulusHex + "zz", key.exponentHex + " x", card, card},
    };
    test::LogCapture log;
    for (const auto& row : rows) {
        for (Form form : {Form::Hex, Form::Base64}) {
            SCOPED_TRACE(std::string(row.shows) + " / " + formName(form));
            const auto& expected = form == Form::Hex ? row.hexPlain : row.base64Plain;
            std::string result = encrypt(form, row.data, row.modulus, row.exponent);
            // An expected failure ends here, since an empty text has no ciphertext to decode.
            if (!expected) {
                EXPECT_EQ(result, "");
                continue;
            }
            ASSERT_FALSE(result.empty());
            EXPECT_EQ(result.find('\n'), std::string::npos);
            // Both sides are optional, so a failed decryption cannot pass for the empty message
            // that some rows expect.
            EXPECT_EQ(decryptResult(form, result, key), expected);
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// One byte of data still fills a whole block, so the lengths depend on the key alone. Hexadecimal
// gives 3 + 2 * 256 = 515; Base64 needs 86 groups for 256 bytes, and 86 * 4 = 344.
TEST_F(RSAWrapperTest, LengthsForA2048BitKey) {
    EXPECT_EQ(encrypt(Form::Hex, "x", key.modulusHex, key.exponentHex).size(), 515u);
    EXPECT_EQ(encrypt(Form::Base64, "x", key.modulusHex, key.exponentHex).size(), 344u);
}

TEST_F(RSAWrapperTest, FailuresGiveTheEmptyText) {
    BIGNUM* even = nullptr;
    BN_hex2bn(&even, key.modulusHex.c_str());
    // An RSA modulus is odd, so adding one makes it even while leaving it practically the same
    // size. Parity is then the reason to refuse it, not length.
    BN_add_word(even, 1);
    char* evenHex = BN_bn2hex(even);
    const std::string evenModulus(evenHex);
    OPENSSL_free(evenHex);
    BN_free(even);

    const std::string card = "cardNo=4111111111111111,cvv=123";
    struct Row {
        const char* shows;
        std::optional<std::string> data, modulus, exponent;
    };
    // Key texts are judged by value, not by spelling: "0001" is still 1, "12zz" reads as 18, and
    // "10000" is 65536 and so even. Appending "1" to the modulus text makes a number over sixteen
    // times larger that is still odd, so that exponent fails on size and not on parity.
    const std::vector<Row> rows = {
        {"k - 10 bytes", std::string(key.k - 10, 'x'), key.modulusHex, key.exponentHex},
        {"far too long", std::string(4 * key.k, 'x'), key.modulusHex, key.exponentHex},
        {"an empty modulus", card, "", key.exponentHex},
        {"an absent modulus", card, std::nullopt, key.exponentHex},
        {"a non-hexadecimal modulus", card, "xyz", key.exponentHex},
        {"a modulus that starts with a blank", card, " " + key.modulusHex, key.exponentHex},
        {"a modulus of zeros", card, "0000", key.exponentHex},
        {"a modulus whose leading digits are too few", card, "12zz", key.exponentHex},
        {"a negative modulus", card, "-" + key.modulusHex, key.exponentHex},
        {"an even modulus", card, evenModulus, key.exponentHex},
        {"an empty exponent", card, key.modulusHex, ""},
        {"an absent exponent", card, key.modulusHex, std::nullopt},
        {"a non-hexadecimal exponent", card, key.modulusHex, "g1"},
        {"the exponent 0", card, key.modulusHex, "0"},
        {"the exponent 1", card, key.modulusHex, "1"},
        {"the exponent 1 with leading zeros", card, key.modulusHex, "0001"},
        {"the exponent 2", card, key.modulusHex, "2"},
        {"an even exponent", card, key.modulusHex, "10000"},
        {"a negative exponent", card, key.modulusHex, "-10001"},
        {"an exponent larger than the modulus", card, key.modulusHex, key.modulusHex + "1"},
        {"no data", std::nullopt, key.modulusHex, key.exponentHex},
    };
    test::LogCapture log;
    for (const auto& row : rows) {
        for (Form form : {Form::Hex, Form::Base64}) {
            SCOPED_TRACE(std::string(row.shows) + " / " + formName(form));
            // Errors from earlier work on this thread must not be blamed on this call. Looking
            // without removing is enough afterwards, as 0 means the queue is empty.
            ERR_clear_error();
            EXPECT_EQ(encrypt(form, row.data, row.modulus, row.exponent), "");
            EXPECT_EQ(ERR_peek_error(), 0u) << "the failure is left in the error queue";
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RSAWrapperTest, TwoCallsDifferAndDecryptAlike) {
    const std::string card = "cardNo=5555555555554444,cvv=999";
    RSAWrapper wrapper;  // one instance serves any number of calls
    for (Form form : {Form::Hex, Form::Base64}) {
        SCOPED_TRACE(formName(form));
        auto first = form == Form::Hex ? wrapper.performRSAEncryptionForData(card, key.modulusHex, key.exponentHex)
                                       : wrapper.performRSAEncryptionForData_(card, key.modulusHex, key.exponentHex);
        auto second = form == Form::Hex ? wrapper.performRSAEncryptionForData(card, key.modulusHex, key.exponentHex)
                                        : wrapper.performRSAEncryptionForData_(card, key.modulusHex, key.exponentHex);
        // Equal texts would mean that the padding is not random. Both must still decrypt to the
        // same data.
        EXPECT_NE(first, second);
        EXPECT_EQ(decryptResult(form, first, key), card);
        EXPECT_EQ(decryptResult(form, second, key), card);
    }
}

// A ciphertext below 2^(8(k-1)) keeps its leading zero byte: "RSA00..." and k decoded Base64 bytes.
TEST_F(RSAWrapperTest, LeadingZeroByteIsKept) {
    const std::string card = "cardNo=4111111111111111,cvv=123";
    for (Form form : {Form::Hex, Form::Base64}) {
        SCOPED_TRACE(formName(form));
        std::optional<std::string> found;
        // A leading zero byte turns up about once in 128 to 256 tries, depending on the modulus,
        // so a few hundred are usually enough. The high limit makes a chance failure practically
        // impossible while still ending the loop if the byte is being dropped.
        for (int attempt = 0; attempt < 50000 && !found; ++attempt) {
            std::string result = encrypt(form, card, key.modulusHex, key.exponentHex);
            // Hexadecimal shows the zero byte as "00" right after the prefix, while Base64 has to
            // be decoded first. If decoding fails, the substitute byte 1 keeps front() valid and
            // does not count as a find.
            bool leadingZero = form == Form::Hex ? result.compare(0, 5, "RSA00") == 0
                                                 : ciphertextOfBase64(result, key.k).value_or(Bytes8{1}).front() == 0;
            if (leadingZero) found = result;
        }
        ASSERT_TRUE(found) << "no ciphertext with a leading zero byte";
        // Decoded again with the length checks, so a result that had lost its zero byte would come
        // out one byte short and be reported.
        auto ciphertext = form == Form::Hex ? ciphertextOfHex(*found, key.k) : ciphertextOfBase64(*found, key.k);
        ASSERT_TRUE(ciphertext);
        EXPECT_EQ(ciphertext->front(), 0u);
        EXPECT_EQ(decrypt(key, *ciphertext), card);
    }
}

}  // namespace
}  // namespace obrix
