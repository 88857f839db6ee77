/*
 * Checks the conversions between PEM text, the two public DER forms, the private DER form and the
 * bare RSA components. Two kinds of input feed the converter: keys written by the openssl tool,
 * whose matching forms serve as the expected output, and buffers of a known byte pattern whose
 * size decides the PEM line layout. Refusals are expected as std::nullopt and are listed in
 * tables, where SCOPED_TRACE names the row that failed. The private key test also goes the other
 * way: DER written here is saved to a temporary folder and openssl reads its integers back.
 */
#include <obrix/Security/RSA/QRFormatConvert.h>

#include <gtest/gtest.h>

#include <array>

#include "support/OpenSSLToolKeys.h"

namespace obrix {
namespace {

using test::ToolKey;

class QRFormatConvertTest : public test::ToolKeySuite {
protected:

};

// Byte i is (i * 7 + 3) mod 256, so the bytes run 3, 10, 17 and wrap from 255 at index 36 to 6 at
// index 37. As 7 is odd, no value repeats within 256 bytes, and a byte lost or moved in a round
// trip shows up in the comparison.
Bytes counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// Empty lines are kept, which the zero-byte row of PEMLines needs in order to see its empty body
// line.
std::vector<std::string> linesOf(const Bytes& text) {
    std::vector<std::string> lines;
    std::string current;
    for (auto c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // Text that does not end in a line feed gets a marked last line, so a comparison with
    // lines.back() also proves the final line feed.
    if (!current.empty()) lines.push_back(current + "<no line feed>");
    return lines;
}

TEST_F(QRFormatConvertTest, PEMLines) {
    struct Row {
        const char* shows;
        std::size_t derBytes;
        // Expected length of the body lines between the begin and end lines. 48 bytes are 16
        // groups of three, so 16 * 4 = 64 characters; a 49th byte becomes one more group, filled
        // up to four characters on its own line.
        std::vector<std::size_t> base64Lines;
    } rows[] = {
        {"48 bytes: one full line", 48, {64}},
        {"49 bytes: a full line and four characters", 49, {64, 4}},
        {"empty buffer: one empty line", 0, {0}},
        {"one byte", 1, {4}},
        {"96 bytes: two full lines, no empty line after", 96, {64, 64}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        auto pem = QRFormatConvert::PEMFromDER(counting(row.derBytes), "PUBLIC KEY");
        ASSERT_TRUE(pem);
        auto lines = linesOf(*pem);
        // The 2 stands for the begin and end lines. This has to be an ASSERT, because lines[i + 1]
        // below relies on the count.
        ASSERT_EQ(lines.size(), row.base64Lines.size() + 2);
        EXPECT_EQ(lines.front(), "-----BEGIN PUBLIC KEY-----");
        EXPECT_EQ(lines.back(), "-----END PUBLIC KEY-----");
        for (std::size_t i = 0; i < row.base64Lines.size(); ++i) EXPECT_EQ(lines[i + 1].size(), row.base64Lines[i]);
        EXPECT_EQ(QRFormatConvert::DERFromPEM(pem), counting(row.derBytes));
    }
    // An absent buffer stays absent, unlike the empty buffer above, which gives a PEM with one
    // empty body line.
    EXPECT_EQ(QRFormatConvert::PEMFromDER(std::nullopt, "PUBLIC KEY"), std::nullopt);
}

TEST_F(QRFormatConvertTest, PEMOfTheToolMatchesOurs) {
    EXPECT_EQ(QRFormatConvert::PEMFromDER(key().publicDER, "PUBLIC KEY"), key().publicPEM);
    EXPECT_EQ(QRFormatConvert::PEMFromDER(key().privateDER, "RSA PRIVATE KEY"), key().privatePEM);
    EXPECT_EQ(QRFormatConvert::DERFromPEM(key().publicPEM), key().publicDER);
    EXPECT_EQ(QRFormatConvert::DERFromPEM(key().privatePEM), key().privateDER);
}

TEST_F(QRFormatConvertTest, DERFromPEMRoundTripsAnyLabel) {
    for (const char* label : {"PUBLIC KEY", "RSA PRIVATE KEY", "CERTIFICATE", "X", "Some Label With Spaces"}) {
        SCOPED_TRACE(label);
        // The sizes leave remainders of 0, 1 and 2 when divided by three, which covers each form
        // of base64 fill, and they sit on both sides of the 48-byte line. 294 bytes make six full
        // lines and a last one of 8 characters.
        for (std::size_t size : {0u, 1u, 2u, 3u, 47u, 48u, 49u, 294u}) {
            SCOPED_TRACE(size);
            EXPECT_EQ(QRFormatConvert::DERFromPEM(QRFormatConvert::PEMFromDER(counting(size), label)),
                      counting(size));
        }
    }
}

TEST_F(QRFormatConvertTest, DERFromPEMRefusals) {
    const std::string good(key().publicPEM.begin(), key().publicPEM.end());
    std::string crlf;
    for (char c : good) {
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
    }
    std::string badBase64 = good;
    // The index lies just after the first four characters of the first body line, so the fill
    // character follows a whole base64 group and has more data behind it.
    badBase64.insert(good.find('\n') + 5, "=");
    struct Row {
        const char* shows;
        // Optional, so that the "absent" row reaches the converter as std::nullopt and the "empty"
        // row as a buffer of no bytes.
        std::optional<std::string> text;
        bool decodes;
    } rows[] = {
        {"the tool's PEM", good, true},
        {"CR-LF line ends", crlf, false},
        {"blank line before the begin line", "\n" + good, false},
        {"no end line", good.substr(0, good.find("-----END") - 1), false},
        {"no begin line", good.substr(good.find('\n') + 1), false},
        {"fill in the middle", badBase64, false},
        {"a second block does not count", good + "-----BEGIN X-----\nAAAA\n-----END X-----\n", true},
        {"text before the begin line", "comment line\n" + good, false},
        {"absent", std::nullopt, false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        std::optional<Bytes> bytes;
        if (row.text) bytes = bytesFromString(*row.text);
        auto der = QRFormatConvert::DERFromPEM(bytes);
        EXPECT_EQ(der.has_value(), row.decodes);
        // For the row with a second block this also shows that the bytes come from the first block
        // alone.
        if (row.decodes) {
            EXPECT_EQ(der, key().publicDER);
        }
    }
}

TEST_F(QRFormatConvertTest, ComponentsOfThePublicKey) {
    EXPECT_EQ(QRFormatConvert::RSA_PUB_ModulusFromDER(key().publicDER), key().components.at(0));
    EXPECT_EQ(QRFormatConvert::RSA_PUB_ExponentFromDER(key().publicDER), (Bytes{0x01, 0x00, 0x01}));
    // DER puts a zero byte before a number whose top bit is set, as in a 2048-bit modulus. A size
    // of 256 and not 257 shows that this sign byte is not handed out.
    EXPECT_EQ(QRFormatConvert::RSA_PUB_ModulusFromDER(key().publicDER)->size(), 256u);
    struct Row {
        const char* shows;
        std::optional<Bytes> der;
    } rows[] = {
        {"absent", std::nullopt},
        {"empty", Bytes{}},
        {"PKCS #1 instead of SubjectPublicKeyInfo", key().publicPKCS1},
        {"private key DER", key().privateDER},
        {"cut short", Bytes(key().publicDER.begin(), key().publicDER.begin() + 100)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(QRFormatConvert::RSA_PUB_ModulusFromDER(row.der), std::nullopt);
        EXPECT_EQ(QRFormatConvert::RSA_PUB_ExponentFromDER(row.der), std::nullopt);
        EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromDER(row.der), std::nullopt);
    }
    // The mirror of the PKCS #1 row above: neither direction accepts input that is already in its
    // output form.
    EXPECT_EQ(QRFormatConvert::RSA_PUB_DERFromPKCS1(key().publicDER), std::nullopt);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_DERFromPKCS1(std::nullopt), std::nullopt);

    // A component of zero writes as no bytes: the key's exponent is nothing while its modulus is there.
    Bytes zeroExponent = key().publicDER;
    // Makes sure the DER ends in an INTEGER of three bytes, so the fill below overwrites just its
    // value. Tag and lengths stay as they were and the structure still parses.
    ASSERT_EQ(Bytes(zeroExponent.end() - 5, zeroExponent.end()), (Bytes{0x02, 0x03, 0x01, 0x00, 0x01}));
    std::fill(zeroExponent.end() - 3, zeroExponent.end(), std::uint8_t{0});
    EXPECT_EQ(QRFormatConvert::RSA_PUB_ModulusFromDER(zeroExponent), key().components.at(0));
    EXPECT_EQ(QRFormatConvert::RSA_PUB_ExponentFromDER(zeroExponent), std::nullopt);
}

TEST_F(QRFormatConvertTest, PublicFormsRoundTripAgainstTheTool) {
    const Bytes& n = key().components.at(0);
    const Bytes& e = key().components.at(1);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromDER(key().publicDER), key().publicPKCS1);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_DERFromPKCS1(key().publicPKCS1), key().publicDER);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_DERFromPKCS1(QRFormatConvert::RSA_PUB_PKCS1FromDER(key().publicDER)),
              key().publicDER);
    // The last argument picks the form: true gives SubjectPublicKeyInfo, false the bare PKCS #1
    // structure.
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, e, true), key().publicDER);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, e, false), key().publicPKCS1);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, e, true),
              QRFormatConvert::RSA_PUB_DERFromPKCS1(QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, e, false)));
    Bytes paddedModulus = n;
    // Leading zero bytes do not change the number, so the output must equal that of the unpadded
    // modulus.
    paddedModulus.insert(paddedModulus.begin(), {0x00, 0x00});
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(paddedModulus, e, true), key().publicDER);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(std::nullopt, e, true), std::nullopt);
    EXPECT_EQ(QRFormatConvert::RSA_PUB_PKCS1FromModulus(n, std::nullopt, false), std::nullopt);
}

TEST_F(QRFormatConvertTest, PrivateKeyFromComponents) {
    const auto& c = key().components;
    // Guards the indexes 0 to 7 used below. The order is modulus, public exponent, private
    // exponent, then the five CRT values.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(QRFormatConvert::RSA_PRI_DERFromModulus(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]),
              key().privateDER);

    const auto none = std::optional<Bytes>();
    // The rows spell out the rule: modulus and public exponent are required, and with them either
    // the private exponent or the full set of five CRT values.
    struct Row {
        const char* shows;
        std::array<std::optional<Bytes>, 8> given;
        bool writes;
    } rows[] = {
        {"no modulus", {none, c[1], c[2], c[3], c[4], c[5], c[6], c[7]}, false},
        {"no public exponent", {c[0], none, c[2], c[3], c[4], c[5], c[6], c[7]}, false},
        {"private exponent alone", {c[0], c[1], c[2], none, none, none, none, none}, true},
        {"the five CRT values without d", {c[0], c[1], none, c[3], c[4], c[5], c[6], c[7]}, true},
        {"no d and one CRT value missing", {c[0], c[1], none, c[3], c[4], c[5], c[6], none}, false},
        {"empty components count as given", {c[0], c[1], Bytes{}, none, none, none, none, none}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        const auto& g = row.given;
        auto der = QRFormatConvert::RSA_PRI_DERFromModulus(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
        ASSERT_EQ(der.has_value(), row.writes);
        if (!der) continue;
        // The tool reads it back; a component not given is the INTEGER 0.
        test::TempFolder temp;
        test::writeFileBytes(temp.file("k.der"), *der);
        auto integers = test::asn1Integers(test::runTool("openssl asn1parse -inform DER -in '" + temp.file("k.der") + "'"));
        // The structure opens with a version INTEGER, so there are nine integers for eight
        // components and component i is found at i + 1.
        ASSERT_EQ(integers.size(), 9u);
        // Zero is expected back as an empty buffer, so an absent component and one given as empty
        // compare alike.
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(integers[i + 1], g[i].value_or(Bytes{})) << "component " << i;
    }
}

}  // namespace
}  // namespace obrix
