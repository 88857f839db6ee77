/*
 * Pins down both directions of the hex conversion, bytes to text and text to bytes, with tables of
 * cases and a round trip. Writing gives upper case; reading takes either case but refuses the
 * whole text when part of it is malformed.
 */
#include <obrix/Util/HexText.h>

#include <gtest/gtest.h>

namespace obrix {
namespace {

TEST(HexTextTest, HexStringIsUppercaseTwoDigitsPerByte) {
    struct Row {
        const char* shows;
        Bytes bytes;
        const char* text;
    } rows[] = {
        {"empty buffer", {}, ""},
        {"0A FF", {0x0a, 0xff}, "0AFF"},
        {"leading zero byte kept", {0x00, 0x01}, "0001"},
        {"every nibble", {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789ABCDEF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(hexString(row.bytes), row.text);
    }
}

// Absent optionals mean failure, an empty Bytes means success with nothing in it: "" gives the
// latter, "0AF" the former. The NUL row passes its length, 5, because a string built from the bare
// literal would already end after "0A".
TEST(HexTextTest, DataFromHexString) {
    struct Row {
        const char* shows;
        std::optional<std::string> text;
        std::optional<Bytes> bytes;
    } rows[] = {
        {"lower case", "0aff", Bytes{0x0a, 0xff}},
        {"upper case", "0AFF", Bytes{0x0a, 0xff}},
        {"mixed case", "aBcD", Bytes{0xab, 0xcd}},
        {"empty text gives no bytes", "", Bytes{}},
        {"odd count", "0AF", std::nullopt},
        {"not a digit", "0G", std::nullopt},
        {"space inside", "0A F", std::nullopt},
        {"prefix 0x", "0x0A", std::nullopt},
        {"absent text", std::nullopt, std::nullopt},
        {"counts up to the first NUL", std::string("0A\0FF", 5), Bytes{0x0a}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shows);
        EXPECT_EQ(dataFromHexString(row.text), row.bytes);
    }
}

TEST(HexTextTest, RoundTripOfEveryByte) {
    Bytes all;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(dataFromHexString(hexString(all)), all);
}

}  // namespace
}  // namespace obrix
