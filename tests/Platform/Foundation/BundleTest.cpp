/*
 * Checks how Bundle reads Info.plist and finds resources, and how the framework's own bundle is
 * looked up. The tests write a property list, XML or binary, into a temporary folder and read it
 * back through Bundle. Helper functions build the binary form byte by byte, so that damaged,
 * cyclic and very deep files can be made on purpose. Input that can't be read has to end as an
 * empty dictionary.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <obrix/Util/Settings.h>

#include "Platform/Foundation/Bundle.h"
#include "Util/FrameworkBundle.h"

namespace obrix::platform {
namespace {

TEST(Bundle, ReadsItsInfoPlistAndResources) {
    // The process id in the name keeps parallel runs out of each other's folder.
    auto folder = std::filesystem::temp_directory_path() / ("obrix-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Bundle reads it.
    std::ofstream(folder / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.app</string>"
           "<key>LSApplicationQueriesSchemes</key><array><string>wallet</string></array>"
           "<key>Count</key><integer>3</integer></dict></plist>";
    std::ofstream(folder / "logo.png") << "png";

    Bundle bundle(folder.string());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.app");
    EXPECT_EQ(bundle.infoDictionary()["LSApplicationQueriesSchemes"], nlohmann::ordered_json::array({"wallet"}));
    EXPECT_FALSE(bundle.stringForInfoKey("Count")) << "not a text";
    EXPECT_EQ(bundle.pathForResource("logo", "png"), (folder / "logo.png").string());
    EXPECT_FALSE(bundle.pathForResource("logo", "svg"));
    EXPECT_FALSE(bundle.pathForResource("../Info", "plist")) << "resources stay inside the bundle";

    // The missing folder comes first, which shows that the search goes on past a candidate it
    // can't read.
    EXPECT_EQ(Bundle::bundleWithIdentifier("com.example.app", {"/nonexistent", folder.string()})->bundlePath(),
              folder.string());
    EXPECT_FALSE(Bundle::bundleWithIdentifier("com.other", {folder.string()}));
    EXPECT_TRUE(Bundle("/nonexistent").infoDictionary().empty());
    std::filesystem::remove_all(folder);
}

std::string xmlPlist(const std::string& body) {
    // The body is a std::string, so a NUL inside it is kept through the concatenation.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + body + "</plist>";
}

std::string nestedArrays(int levels) {
    // Two levels give <array><array></array></array>, so the innermost array is empty and counts
    // as a level.
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<array>";
    for (int i = 0; i < levels; ++i) text += "</array>";
    return text;
}

// A binary property list of the given objects (each already encoded), the first being the top.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // The layout is an 8-byte header, the objects, a table of their offsets and a 32-byte trailer.
    // For a single one-byte object, the object sits at 8, the table at 9 and the trailer at 13, 45
    // bytes in all.
    std::string data = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const auto& object : objects) {
        // Noted before the object is appended, so it is the object's first byte counted from the
        // start of the file.
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        data += object;
    }
    // Must be taken before the loop below appends the table, because the trailer records where the
    // table begins.
    const auto table = static_cast<std::uint64_t>(data.size());
    for (auto offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(offset >> shift & 0xff);
    std::string trailer(32, '\0');
    trailer[6] = 4;  // offset size
    trailer[7] = 4;  // reference size
    // Writes eight bytes with the highest first, as the format requires: put(8, 3) leaves 3 in
    // trailer[15] and zeros in trailer[8] to trailer[14].
    auto put = [&](int at, std::uint64_t value) {
        for (int i = 0; i < 8; ++i) trailer[at + i] = static_cast<char>(value >> (56 - 8 * i) & 0xff);
    };
    put(8, objects.size());
    // The top object is index 0, which is why callers pass it first.
    put(16, 0);
    put(24, table);
    return data + trailer;
}

// Four bytes, highest first, to agree with the reference size in the trailer; index 1 becomes 00
// 00 00 01. Changing one without the other makes the references unreadable.
std::string reference(std::uint32_t index) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(index >> shift & 0xff);
    return bytes;
}

// A one-entry dictionary {key: value} with both texts as ASCII string objects.
std::string binaryDictionary(const std::string& key, const std::string& value) {
    auto ascii = [](const std::string& text) {
        // Lengths up to 14 fit in the low half of the marker, so the 11 characters of com.example
        // give 0x5b. A low half of 15 means that the length follows as an integer object: the 18
        // characters of CFBundleIdentifier give 5f 10 12. That integer has one byte here, so keep
        // the texts short.
        if (text.size() < 15) return std::string(1, static_cast<char>(0x50 | text.size())) + text;
        return std::string("\x5f\x10") + static_cast<char>(text.size()) + text;
    };
    // Object 0 is the dictionary, and its references name the key as object 1 and the value as
    // object 2.
    return binaryPlist({"\xd1" + reference(1) + reference(2), ascii(key), ascii(value)});
}

// Arrays each holding the next, levels deep.
std::string binaryNestedArrays(std::uint32_t levels) {
    std::vector<std::string> objects;
    // Three levels give object 0 pointing to 1, object 1 pointing to 2, and an empty array as
    // object 2. The loop stops one short so that the last reference has a target.
    for (std::uint32_t i = 0; i + 1 < levels; ++i) objects.push_back("\xa1" + reference(i + 1));
    objects.push_back("\xa0");
    return binaryPlist(objects);
}

TEST(Bundle, AnInfoPlistThatCannotBeReadSafelyReadsAsNoInformation) {
    struct Row { const char* what; std::string bytes; bool readable; };
    // Strings holding a NUL are built with an explicit length, because the constructor without one
    // stops at the NUL. Edit such a text and its count together. The depth limit lies between 64
    // and 65: the row with empty containers has one outer array and 63 inside it, which is exactly
    // 64. The row cut to 30 bytes ends inside the key and has neither table nor trailer.
    const Row rows[] = {
        {"a NUL inside a string", std::string("<string>\0</string>", 18), false},
        {"a NUL inside a key",
         xmlPlist(std::string("<dict><key>CFBundle\0Identifier</key><string>com.example</string></dict>", 71)),
         false},
        {"a NUL inside a value",
         xmlPlist(std::string("<dict><key>CFBundleIdentifier</key><string>com.\0example</string></dict>", 71)),
         false},
        {"arrays nested 45,000 deep", nestedArrays(45000), false},
        {"arrays nested 64 deep", xmlPlist(nestedArrays(64)), true},
        {"arrays nested 65 deep", xmlPlist(nestedArrays(65)), false},
        {"empty containers do not nest", xmlPlist("<array>" + nestedArrays(63) + "<array/><dict/></array>"), true},
        {"binary: a NUL inside a key", binaryDictionary(std::string("CFBundle\0Id", 11), "com.example"), false},
        {"binary: a NUL inside a value", binaryDictionary("CFBundleIdentifier", std::string("com\0x", 5)), false},
        {"binary: a plain dictionary", binaryDictionary("CFBundleIdentifier", "com.example"), true},
        {"binary: arrays nested 45,000 deep", binaryNestedArrays(45000), false},
        {"binary: arrays nested 64 deep", binaryNestedArrays(64), true},
        {"binary: an array that holds itself", binaryPlist({"\xa1" + reference(0)}), false},
        {"binary: a reference outside the table", binaryPlist({"\xa1" + reference(7)}), false},
        {"binary: cut short", binaryDictionary("CFBundleIdentifier", "com.example").substr(0, 30), false},
    };
    auto folder = std::filesystem::temp_directory_path() / ("obrix-unsafe-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::ofstream(folder / "Info.plist", std::ios::binary | std::ios::trunc) << row.bytes;
        auto read = Bundle::readPropertyList((folder / "Info.plist").string());
        // Checked apart from the dictionary, since an empty dictionary alone would not tell a
        // refused file from one that was read but holds no entries.
        EXPECT_EQ(read.has_value(), row.readable);
        Bundle bundle(folder.string());
        // Readable rows are left out because some have an array at the top and so offer no
        // dictionary entries to expect.
        if (!row.readable) {
            EXPECT_TRUE(bundle.infoDictionary().empty());
        }
    }
    std::ofstream(folder / "Info.plist", std::ios::binary | std::ios::trunc)
        << binaryDictionary("CFBundleIdentifier", "com.example");
    EXPECT_EQ(Bundle(folder.string()).bundleIdentifier(), "com.example");
    std::filesystem::remove_all(folder);
}

TEST(Bundle, FrameworkBundleIsFoundByItsIdentifierSetting) {
    // A copy, not a reference, so the whole settings object can be put back at the end. The fatal
    // check below comes before the change, so an early return leaves nothing to restore.
    auto saved = Settings::shared();
    auto bundle = frameworkBundleByIdentifier();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->stringForInfoKey("CFBundleShortVersionString"));
    EXPECT_TRUE(bundle->stringForInfoKey("CFBundleVersion"));
    // The lookup reads the setting at each call, so the change takes effect without any reset.
    Settings::shared().frameworkBundleIdentifier = "com.example.not-the-framework";
    EXPECT_FALSE(frameworkBundleByIdentifier());
    EXPECT_TRUE(frameworkClassBundle()) << "the class bundle does not depend on the identifier";
    Settings::shared() = saved;
}

}  // namespace
}  // namespace obrix::platform
