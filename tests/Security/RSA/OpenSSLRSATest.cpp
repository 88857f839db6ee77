/*
 * Runs the RSA block functions in both directions with one main key, held as library objects and
 * also as PEM, DER and bare components, and uses the openssl command line tool as an independent
 * reference. Plaintext comes from a repeatable byte pattern; the functions cut it into pieces of
 * at most k - 11 bytes and return blocks of k bytes, 256 for the 2048-bit key. Unusable keys or
 * input must give std::nullopt, or an empty string from the text form. The captured log counts as
 * part of the result: unreadable keys stay silent, while a failed block decryption leaves one
 * line. Tests that check the log in several steps therefore clear it in between.
 */
#include <obrix/Security/RSA/OpenSSLRSA.h>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>

#include <obrix/Security/RSA/QRFormatConvert.h>
#include <obrix/Util/HexText.h>

#include "support/OpenSSLToolKeys.h"
#include "support/SystemLogCapture.h"

namespace obrix {
namespace {

using test::ToolKey;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// d2i_PrivateKey moves the pointer it is given past the bytes it has read, so it gets the local p
// and not the vector's own pointer. Bytes that do not parse give a null KeyPtr, which the caller
// has to check before use.
KeyPtr privateKeyOf(const ToolKey& key) {
    const unsigned char* p = key.privateDER.data();
    return KeyPtr(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(key.privateDER.size())),
                  EVP_PKEY_free);
}

// d2i_PUBKEY reads the SubjectPublicKeyInfo form, so this needs publicDER and would not accept the
// bare PKCS #1 bytes in publicPKCS1. As above, a failed parse gives a null KeyPtr.
KeyPtr publicKeyOf(const ToolKey& key) {
    const unsigned char* p = key.publicDER.data();
    return KeyPtr(d2i_PUBKEY(nullptr, &p, static_cast<long>(key.publicDER.size())), EVP_PKEY_free);
}

// Repeatable test data: the bytes run 1, 14, 27 and so on, modulo 256, so index 20 gives 261 - 256
// = 5. Because 13 is odd, the pattern repeats only after 256 bytes, which is longer than one
// 245-byte piece, so pieces that are lost, doubled or out of order change the result.
Bytes counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return bytes;
}

// The DER structure (a SEQUENCE with a two-byte length) with a NULL added at its end, inside it.
Bytes withTrailingElement(Bytes der) {
    // Bytes 2 and 3 hold the length only when the header is 30 82 hi lo, so the input must have
    // between 256 and 65535 content bytes. The outer length grows by the two bytes of the NULL: a
    // content length of 290 (01 22) becomes 292 (01 24). With the length kept consistent, a reader
    // can object only to the extra element and not to stray bytes after the structure.
    const std::size_t length = (std::size_t{der[2]} << 8 | der[3]) + 2;
    der[2] = static_cast<std::uint8_t>(length >> 8);
    der[3] = static_cast<std::uint8_t>(length);
    der.insert(der.end(), {0x05, 0x00});
    return der;
}

// Gives each test the same key pair as parsed library objects, along with a log capture and a way
// to decrypt through the tool. The key material, the block length k() and the temporary folder
// come from the base suite.
class OpenSSLRSATest : public test::ToolKeySuite {
protected:
    void SetUp() override {
        priv_ = privateKeyOf(key());
        pub_ = publicKeyOf(key());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // pass priv_.get() and pub_.get() on without checking them again.
        ASSERT_TRUE(priv_ && pub_);
    }
    // The tool's own decryption of our type-2 blocks, one block at a time.
    Bytes toolDecrypt(const Bytes& blocks) {
        Bytes plain;
        // pkeyutl decrypts a single RSA block per run, hence the loop. The length of blocks must
        // be a multiple of k(), since otherwise the end of the last slice would lie beyond the
        // vector. For 600 bytes of plaintext there are 768 bytes of blocks, and at takes the
        // values 0, 256 and 512.
        for (std::size_t at = 0; at < blocks.size(); at += k()) {
            test::writeFileBytes(temp().file("block"), Bytes(blocks.begin() + static_cast<std::ptrdiff_t>(at),
                                                             blocks.begin() + static_cast<std::ptrdiff_t>(at + k())));
            test::runTool("openssl pkeyutl -decrypt -inkey '" + key().folder + ".pem' -in '" +
                          temp().file("block") + "' -out '" + temp().file("plain") + "'");
            // The block and plain files are reused on each pass, so the result has to be read back
            // before the next run overwrites it.
            const Bytes part = test::readFileBytes(temp().file("plain"));
            plain.insert(plain.end(), part.begin(), part.end());
        }
        return plain;
    }

    // The deleter is a function pointer, so unique_ptr has no default constructor here and the
    // deleter must be named even for an empty pointer.
    KeyPtr priv_{nullptr, EVP_PKEY_free};
    KeyPtr pub_{nullptr, EVP_PKEY_free};
    // GoogleTest builds a new fixture object for each test, so lines captured in one test do not
    // count in the next.
    test::SystemLogCapture log_;
};

// PKCS #1 v1.5 padding takes at least 11 bytes of a block, which leaves 256 - 11 = 245 for data.
// So 245 bytes fit one block, 246 need two, and 1024 need five, as four hold only 980. Empty input
// still gives a full block, not an empty result.
TEST_F(OpenSSLRSATest, BlockCounts) {
    struct Row {
        const char* shows;
        std::size_t plaintext;
        std::size_t blocks;
    } rows[] = {
        {"empty receiver: one block of the empty message", 0, 1},
        {"one byte", 1, 1},
        {"k - 11 bytes: one block", 2048 / 8 - 11, 1},
        {"k - 10 bytes: two blocks", 2048 / 8 - 10, 2},
        {"1 KiB", 1024, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        for (bool isPublic : {true, false}) {
            SCOPED_TRACE(isPublic ? "public" : "private");
            // The private key object also contains the public half, so priv_ can serve both
            // directions and only the flag changes.
            auto out = OpenSSL_RSA_DataEncryptWithKey(counting(row.plaintext), priv_.get(), isPublic);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->size(), row.blocks * k());
        }
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(OpenSSLRSATest, EachHalfRecoversTheOthersBlocks) {
    // The sizes sit on both sides of the one-block limit: 245 bytes fill a block exactly and 246
    // spill one byte into a second. 1000 bytes make five blocks, the last holding 20 bytes, so
    // joining the pieces of a longer message is covered too.
    for (std::size_t size : {1u, 245u, 246u, 1000u}) {
        SCOPED_TRACE(size);
        const Bytes plain = counting(size);
        // Public encryption, private decryption.
        auto sealed = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*sealed, priv_.get(), false), plain);
        // Private encryption, public decryption.
        auto signedBlocks = OpenSSL_RSA_DataEncryptWithKey(plain, priv_.get(), false);
        ASSERT_TRUE(signedBlocks);
        EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*signedBlocks, pub_.get(), true), plain);
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(OpenSSLRSATest, TheToolReadsOurBlocksAndWeReadTheTools) {
    const Bytes plain = counting(600);
    auto sealed = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
    ASSERT_TRUE(sealed);
    // 600 bytes are split as 245, 245 and 110. The tool must recover the same bytes from three
    // separate blocks, which shows that each block is complete padded ciphertext by itself.
    EXPECT_EQ(toolDecrypt(*sealed), plain);

    // The tool's type-1 block (a raw signature without digest, which it takes up to 64 bytes long) is
    // recovered with the public key.
    test::writeFileBytes(temp().file("chunk"), counting(60));
    test::runTool("openssl pkeyutl -sign -inkey '" + key().folder + ".pem' -in '" + temp().file("chunk") +
                  "' -out '" + temp().file("sig") + "'");
    const Bytes toolSignature = test::readFileBytes(temp().file("sig"));
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(toolSignature, pub_.get(), true), counting(60));
    // And our type-1 block is the tool's, byte for byte: private encryption is deterministic.
    EXPECT_EQ(OpenSSL_RSA_DataEncryptWithKey(counting(60), priv_.get(), false), toolSignature);
}

TEST_F(OpenSSLRSATest, PrivateEncryptionRepeatsAndPublicEncryptionDoesNot) {
    const Bytes plain = counting(300);
    // Type-1 padding is a fixed run of FF bytes, so equal input and key give equal blocks. The
    // type-2 padding used for public encryption is random, so the two results below must differ
    // and yet decrypt to the same 300 bytes.
    EXPECT_EQ(OpenSSL_RSA_DataEncryptWithKey(plain, priv_.get(), false),
              OpenSSL_RSA_DataEncryptWithKey(plain, priv_.get(), false));
    auto first = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
    auto second = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*first, priv_.get(), false), plain);
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*second, priv_.get(), false), plain);
}

TEST_F(OpenSSLRSATest, DecryptionEdges) {
    // 400 bytes give two blocks, holding 245 and 155 bytes. The rows below are built by cutting
    // and rearranging these blocks, so the assertion on the size has to come before the slicing.
    const Bytes plain = counting(400);
    auto sealed = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), 2 * k());
    auto emptyMessage = OpenSSL_RSA_DataEncryptWithKey({}, pub_.get(), true);
    ASSERT_TRUE(emptyMessage);
    Bytes withTail = *sealed;
    withTail.insert(withTail.end(), {1, 2, 3, 4, 5});
    // The second block comes first here, so the expected plaintext is the last 155 bytes followed
    // by the first 245. Blocks are not chained, and decryption neither notices nor repairs a
    // changed order.
    Bytes swapped(sealed->begin() + static_cast<std::ptrdiff_t>(k()), sealed->end());
    swapped.insert(swapped.end(), sealed->begin(), sealed->begin() + static_cast<std::ptrdiff_t>(k()));
    Bytes expectedSwapped(plain.begin() + 245, plain.end());
    expectedSwapped.insert(expectedSwapped.end(), plain.begin(), plain.begin() + 245);

    // Too little input and an empty plaintext both give std::nullopt, but the log tells them
    // apart. 255 bytes hold no whole block, so nothing is logged, while the empty message's block
    // is processed and leaves a line with error 0. A caller therefore cannot get an empty message
    // back as an empty value.
    struct Row {
        const char* shows;
        Bytes input;
        std::optional<Bytes> output;
        std::vector<std::string> logLines;
    } rows[] = {
        {"2k + 5 bytes: two blocks, the tail ignored", withTail, plain, {}},
        {"fewer than k bytes: nothing, no log line", Bytes(sealed->begin(), sealed->begin() + 255), std::nullopt, {}},
        {"empty receiver", {}, std::nullopt, {}},
        {"the empty message's block decrypts to no bytes", *emptyMessage, std::nullopt, {"RSA_private_decrypt error:0"}},
        {"blocks in swapped order decrypt each on its own", swapped, expectedSwapped, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        // Each row compares the whole list of lines, so the line left by the empty message's row
        // must not carry over into the next.
        log_.clear();
        EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(row.input, priv_.get(), false), row.output);
        EXPECT_EQ(log_.lines(), row.logLines);
    }
}

TEST_F(OpenSSLRSATest, AWrongKeyGivesNothingAndOneLogLine) {
    auto sealed = OpenSSL_RSA_DataEncryptWithKey(counting(500), pub_.get(), true);
    ASSERT_TRUE(sealed);
    KeyPtr wrong = privateKeyOf(other());
    // The 500 bytes fill three blocks, yet only one log line is expected below, so decryption has
    // to give up at the first block that fails and drop the whole result.
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*sealed, wrong.get(), false), std::nullopt);
    auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix. The error
    // number after the colon is left open.
    EXPECT_EQ(lines[0].rfind("RSA_private_decrypt error:", 0), 0u) << lines[0];

    // The count below is for the public direction alone, so the line from the private decryption
    // has to go first.
    log_.clear();
    auto signedBlocks = OpenSSL_RSA_DataEncryptWithKey(counting(500), priv_.get(), false);
    KeyPtr wrongPublic = publicKeyOf(other());
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*signedBlocks, wrongPublic.get(), true), std::nullopt);
    EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(OpenSSLRSATest, EncryptionFailuresAndMissingKeys) {
    // Private encryption needs the private half.
    EXPECT_EQ(OpenSSL_RSA_DataEncryptWithKey(counting(10), pub_.get(), false), std::nullopt);
    EXPECT_EQ(OpenSSL_RSA_DataEncryptWithKey(counting(10), nullptr, true), std::nullopt);
    EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(Bytes(256), nullptr, false), std::nullopt);
    // The number of lines is left open, but each line that appears must have the public encryption
    // prefix, even one that comes from the private encryption above. A line from the decryption
    // with a null key would fail here.
    for (const auto& line : log_.lines()) EXPECT_EQ(line.rfind("RSA_public_encrypt error:", 0), 0u) << line;
}

// Every key form gives the same key: what one form encrypts, every other form decrypts.
TEST_F(OpenSSLRSATest, EveryKeyForm) {
    // 700 bytes make three blocks, so each pairing also covers splitting and joining.
    const Bytes plain = counting(700);
    const Bytes n = key().components.at(0);
    const Bytes e = key().components.at(1);
    using Encrypt = std::function<std::optional<Bytes>(const Bytes&)>;
    // One way of handing over the key, reduced to four operations with the same signature so that
    // the forms can be paired freely. An operation left as nullptr becomes an empty std::function,
    // which tests as false and takes the form out of the pairings that need it.
    struct Form {
        const char* shows;
        Encrypt publicEncrypt;   // type-2 blocks
        Encrypt publicDecrypt;   // recovers type-1 blocks
        Encrypt privateEncrypt;  // nullptr for public-only forms
        Encrypt privateDecrypt;
    };
    // The lambdas hold n, e and the fixture by reference, so they may run only inside this test.
    // The final flag differs between the functions: for the key, PEM and DER functions it selects
    // the public or private half, while for OpenSSL_RSA_DataWithPublicModulus false encrypts and
    // true decrypts.
    const std::vector<Form> forms = {
        {"crypto-library key",
         [&](const Bytes& d) { return OpenSSL_RSA_DataEncryptWithKey(d, pub_.get(), true); },
         [&](const Bytes& d) { return OpenSSL_RSA_DataDecryptWithKey(d, pub_.get(), true); },
         [&](const Bytes& d) { return OpenSSL_RSA_DataEncryptWithKey(d, priv_.get(), false); },
         [&](const Bytes& d) { return OpenSSL_RSA_DataDecryptWithKey(d, priv_.get(), false); }},
        {"PEM written by the tool (PKCS #1 private)",
         [&](const Bytes& d) { return OpenSSL_RSA_EncryptDataWithPEM(d, key().publicPEM, true); },
         [&](const Bytes& d) { return OpenSSL_RSA_DecryptDataWithPEM(d, key().publicPEM, true); },
         [&](const Bytes& d) { return OpenSSL_RSA_EncryptDataWithPEM(d, key().privatePEM, false); },
         [&](const Bytes& d) { return OpenSSL_RSA_DecryptDataWithPEM(d, key().privatePEM, false); }},
        {"PEM written by the tool (PKCS #8 private)", nullptr, nullptr,
         [&](const Bytes& d) { return OpenSSL_RSA_EncryptDataWithPEM(d, key().privatePKCS8PEM, false); },
         [&](const Bytes& d) { return OpenSSL_RSA_DecryptDataWithPEM(d, key().privatePKCS8PEM, false); }},
        {"our PEM from the tool's DER",
         [&](const Bytes& d) {
             return OpenSSL_RSA_EncryptDataWithPEM(d, QRFormatConvert::PEMFromDER(key().publicDER, "PUBLIC KEY"), true);
         },
         nullptr,
         [&](const Bytes& d) {
             return OpenSSL_RSA_EncryptDataWithPEM(
                 d, QRFormatConvert::PEMFromDER(key().privateDER, "RSA PRIVATE KEY"), false);
         },
         nullptr},
        {"DER written by the tool",
         [&](const Bytes& d) { return OpenSSL_RSA_EncryptDataWithDER(d, key().publicDER, true); },
         [&](const Bytes& d) { return OpenSSL_RSA_DecryptDataWithDER(d, key().publicDER, true); },
         [&](const Bytes& d) { return OpenSSL_RSA_EncryptDataWithDER(d, key().privateDER, false); },
         [&](const Bytes& d) { return OpenSSL_RSA_DecryptDataWithDER(d, key().privateDER, false); }},
        {"our DER from the components",
         [&](const Bytes& d) {
             // The DER functions refuse a bare PKCS #1 public key, as
             // UnreadableKeysGiveNothingSilently checks, so the bytes built here have to be a
             // SubjectPublicKeyInfo in spite of the function's name.
             return OpenSSL_RSA_EncryptDataWithDER(d, QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, e, true), true);
         },
         nullptr,
         [&](const Bytes& d) {
             const auto& c = key().components;
             return OpenSSL_RSA_EncryptDataWithDER(
                 d, QRFormatConvert::RSA_PRI_DERFromModulus(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), false);
         },
         nullptr},
        {"modulus and exponent",
         [&](const Bytes& d) { return OpenSSL_RSA_DataWithPublicModulus(d, n, e, false); },
         [&](const Bytes& d) { return OpenSSL_RSA_DataWithPublicModulus(d, n, e, true); }, nullptr, nullptr},
    };
    // Each form is paired with each form, itself included. Six forms can encrypt with the public
    // half and four can decrypt with the private half, which makes 24 round trips; the opposite
    // direction has 24 as well.
    for (const auto& from : forms) {
        for (const auto& to : forms) {
            SCOPED_TRACE(std::string(from.shows) + " -> " + to.shows);
            if (from.publicEncrypt && to.privateDecrypt) {
                auto sealed = from.publicEncrypt(plain);
                ASSERT_TRUE(sealed);
                EXPECT_EQ(to.privateDecrypt(*sealed), plain);
            }
            if (from.privateEncrypt && to.publicDecrypt) {
                auto signedBlocks = from.privateEncrypt(plain);
                ASSERT_TRUE(signedBlocks);
                EXPECT_EQ(to.publicDecrypt(*signedBlocks), plain);
            }
        }
    }
    EXPECT_TRUE(log_.lines().empty());
}

// The PEM forms that the library's reader takes still read, whichever way the text reaches the key.
TEST_F(OpenSSLRSATest, PEMTextsAsTheLibraryReadsThem) {
    auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    auto crlf = [&](const Bytes& pem) {
        std::string out;
        for (char c : text(pem)) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return bytesFromString(out);
    };
    const std::string certificatePEM = test::runTool("openssl x509 -inform DER -in '" + key().folder + "-cert.der'");
    // The damaged rows depend on the exact PEM layout. The begin line takes 26 characters and a
    // line feed, so index 40 falls in the first Base64 line, where an asterisk is not a valid
    // character. The end line takes 24 characters and a line feed, so cutting 26 bytes also
    // removes the line feed before it. A certificate block ahead of the key must be skipped, not
    // taken for an error.
    struct Row {
        const char* shows;
        Bytes pem;
        bool isPublic;
        bool reads;
    } rows[] = {
        {"public, lines ending in CR LF", crlf(key().publicPEM), true, true},
        {"private, lines ending in CR LF", crlf(key().privatePEM), false, true},
        {"public, text before the begin line", bytesFromString("Bag Attributes\n" + text(key().publicPEM)), true, true},
        {"private, text before the begin line", bytesFromString("key:\n" + text(key().privatePEM)), false, true},
        {"a certificate block before the public key", bytesFromString(certificatePEM + text(key().publicPEM)), true,
         true},
        {"PKCS #8 private key", key().privatePKCS8PEM, false, true},
        {"a stray character in the body", [&] { Bytes b = key().publicPEM; b[40] = '*'; return b; }(), true, false},
        {"the end line of another label",
         bytesFromString(text(key().publicPEM).replace(text(key().publicPEM).find("END PUBLIC"), 10, "END PRIVATE")),
         true, false},
        {"no end line", Bytes(key().publicPEM.begin(), key().publicPEM.end() - 26), true, false},
    };
    const Bytes plain = counting(300);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        const std::optional<Bytes> expected = row.reads ? std::optional(plain) : std::nullopt;
        if (row.isPublic) {
            auto sealed = OpenSSL_RSA_EncryptDataWithPEM(plain, row.pem, true);
            // For public rows, encryption succeeds exactly when the PEM can be read. Decrypting
            // with priv_ then shows that the right key was found, which matters where other text
            // or a certificate precedes it.
            EXPECT_EQ(sealed.has_value(), row.reads);
            if (sealed) {
                EXPECT_EQ(OpenSSL_RSA_DataDecryptWithKey(*sealed, priv_.get(), false), plain);
            }
        } else {
            // The blocks are always made with pub_, so only the PEM under test can change the
            // outcome. If sealing failed, the empty input would decrypt to std::nullopt and the
            // row would fail, because all private rows expect the plaintext.
            const auto sealed = OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
            EXPECT_EQ(OpenSSL_RSA_DecryptDataWithPEM(sealed.value_or(Bytes{}), row.pem, false), expected);
        }
    }
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(OpenSSLRSATest, UnreadableKeysGiveNothingSilently) {
    const Bytes plain = counting(20);
    const Bytes sealed = *OpenSSL_RSA_DataEncryptWithKey(plain, pub_.get(), true);
    // Writes the same private key again in encrypted form. Without a callback or pass phrase of
    // its own, OpenSSL's PEM reader asks at the terminal, which would stall an unattended run; the
    // row using this file expects an immediate std::nullopt instead.
    test::runTool("openssl rsa -in '" + key().folder + ".pem' -aes128 -passout pass:secret -out '" +
                  temp().file("protected.pem") + "' 2>/dev/null");
    const Bytes protectedPEM = test::readFileBytes(temp().file("protected.pem"));
    // Each row holds a call that is run later in the loop, so a failure is reported under the
    // row's own trace. The rows cover absent keys, a flag that does not match the kind of key, and
    // key structures of the wrong shape.
    struct Row {
        const char* shows;
        std::function<std::optional<Bytes>()> run;
    } rows[] = {
        {"absent PEM", [&] { return OpenSSL_RSA_EncryptDataWithPEM(plain, std::nullopt, true); }},
        {"private PEM read as public", [&] { return OpenSSL_RSA_EncryptDataWithPEM(plain, key().privatePEM, true); }},
        {"public PEM read as private", [&] { return OpenSSL_RSA_DecryptDataWithPEM(sealed, key().publicPEM, false); }},
        {"a pass phrase is never asked for",
         [&] { return OpenSSL_RSA_DecryptDataWithPEM(sealed, protectedPEM, false); }},
        {"empty DER", [&] { return OpenSSL_RSA_EncryptDataWithDER(plain, Bytes{}, true); }},
        {"PKCS #1 public DER is not SubjectPublicKeyInfo",
         [&] { return OpenSSL_RSA_EncryptDataWithDER(plain, key().publicPKCS1, true); }},
        {"public DER read as private", [&] { return OpenSSL_RSA_DecryptDataWithDER(sealed, key().publicDER, false); }},
        {"SubjectPublicKeyInfo with an element after the key",
         [&] { return OpenSSL_RSA_EncryptDataWithDER(plain, withTrailingElement(key().publicDER), true); }},
        {"no modulus", [&] { return OpenSSL_RSA_DataWithPublicModulus(plain, std::nullopt, key().components[1], false); }},
        {"no exponent", [&] { return OpenSSL_RSA_DataWithPublicModulus(plain, key().components[0], std::nullopt, false); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(row.run(), std::nullopt);
    }
    EXPECT_TRUE(log_.lines().empty());
}

// Exponents that would send a constant (0, none) or the data itself (1), or that fit no private key (2): every
// path refuses them the way it refuses an unusable key, with nothing back and no log line.
TEST_F(OpenSSLRSATest, WeakExponentsAreRefusedOnEveryPath) {
    const auto& c = key().components;
    const Bytes plain = bytesFromString("cardNo=4111111111111111,cvv=123");
    // The blocks that an exponent of 1 (and a private exponent of 1) would turn back into the plaintext.
    const Bytes typeOne = test::pkcs1Block(1, plain, k());
    const Bytes typeTwo = test::pkcs1Block(2, plain, k());
    for (const auto& x : test::weakKeysOf(key())) {
        const std::optional<Bytes> publicDER = x.publicInfo;
        const std::optional<Bytes> privateDER = x.privateDER;
        const auto publicPEM = QRFormatConvert::PEMFromDER(publicDER, "PUBLIC KEY");
        const auto privatePEM = QRFormatConvert::PEMFromDER(privateDER, "RSA PRIVATE KEY");
        const unsigned char* p = publicDER->data();
        KeyPtr pub(d2i_PUBKEY(nullptr, &p, static_cast<long>(publicDER->size())), EVP_PKEY_free);
        // The d2i call above moved p to the end of the public DER, so it must be set again before
        // the private key is parsed.
        p = privateDER->data();
        KeyPtr priv(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(privateDER->size())), EVP_PKEY_free);
        // The lambdas refer to this iteration's keys and to x, so the paths have to run before pub
        // and priv are released at the end of the loop body.
        struct Path {
            const char* name;
            std::function<std::optional<Bytes>()> run;
        } paths[] = {
            {"modulus and exponent, encrypt", [&] { return OpenSSL_RSA_DataWithPublicModulus(plain, c[0], x.exponent, false); }},
            {"modulus and exponent, decrypt", [&] { return OpenSSL_RSA_DataWithPublicModulus(typeOne, c[0], x.exponent, true); }},
            {"public DER, encrypt", [&] { return OpenSSL_RSA_EncryptDataWithDER(plain, publicDER, true); }},
            {"public DER, decrypt", [&] { return OpenSSL_RSA_DecryptDataWithDER(typeOne, publicDER, true); }},
            {"public PEM, encrypt", [&] { return OpenSSL_RSA_EncryptDataWithPEM(plain, publicPEM, true); }},
            {"public PEM, decrypt", [&] { return OpenSSL_RSA_DecryptDataWithPEM(typeOne, publicPEM, true); }},
            {"private DER, encrypt", [&] { return OpenSSL_RSA_EncryptDataWithDER(plain, privateDER, false); }},
            {"private DER, decrypt", [&] { return OpenSSL_RSA_DecryptDataWithDER(typeTwo, privateDER, false); }},
            {"private PEM, encrypt", [&] { return OpenSSL_RSA_EncryptDataWithPEM(plain, privatePEM, false); }},
            {"private PEM, decrypt", [&] { return OpenSSL_RSA_DecryptDataWithPEM(typeTwo, privatePEM, false); }},
            {"library public key, encrypt", [&] { return OpenSSL_RSA_DataEncryptWithKey(plain, pub.get(), true); }},
            {"library public key, decrypt", [&] { return OpenSSL_RSA_DataDecryptWithKey(typeOne, pub.get(), true); }},
            {"library private key, encrypt", [&] { return OpenSSL_RSA_DataEncryptWithKey(plain, priv.get(), false); }},
            {"library private key, decrypt", [&] { return OpenSSL_RSA_DataDecryptWithKey(typeTwo, priv.get(), false); }},
        };
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(path.name) + ", exponent " + x.exponentName);
            EXPECT_EQ(path.run(), std::nullopt);
        }
        // The text form has no std::nullopt to return, so it reports a refusal as an empty string.
        // It receives the modulus and exponent as hexadecimal text, so the exponent check must
        // also hold after that conversion.
        EXPECT_EQ(OpenSSL_RSA_DataWithPublicModulusStr({}, stringFromBytes(plain), hexString(c[0]),
                                                       hexString(x.exponent)),
                  "")
            << "the hexadecimal texts, exponent " << x.exponentName;
    }
    // Checked once after the loop, so a single line from any path or exponent fails the test.
    EXPECT_TRUE(log_.lines().empty());
    // The same modulus with the key's own exponent still works on the first path.
    EXPECT_TRUE(OpenSSL_RSA_DataWithPublicModulus(plain, c[0], c[1], false));
}

TEST_F(OpenSSLRSATest, HexadecimalFormGivesTheBase64CardDataForm) {
    const std::string modulusHex = hexString(key().components[0]);
    // The exponent text is 65537 in hexadecimal and must equal the key's own exponent, or priv_
    // could not decrypt the result below. The three bytes passed first do not show up in the
    // recovered plaintext, which is the card text alone.
    const std::string text = OpenSSL_RSA_DataWithPublicModulusStr(counting(3), "cardNo=4111111111111111,cvv=123",
                                                                  modulusHex, "010001");
    // One 256-byte block in Base64 takes 86 groups of four characters, 344 in all, which leaves no
    // room for line breaks.
    ASSERT_EQ(text.size(), 344u);
    gsize length = 0;
    // g_base64_decode returns memory that the caller owns, so the bytes are copied into blocks
    // before g_free releases it.
    guchar* raw = g_base64_decode(text.c_str(), &length);
    Bytes blocks(raw, raw + length);
    g_free(raw);
    EXPECT_EQ(stringFromBytes(*OpenSSL_RSA_DataDecryptWithKey(blocks, priv_.get(), false)),
              "cardNo=4111111111111111,cvv=123");
    // An empty modulus text gives an empty string, the same answer as for a refused exponent.
    EXPECT_EQ(OpenSSL_RSA_DataWithPublicModulusStr({}, "x", "", "010001"), "");
}

}  // namespace
}  // namespace obrix
