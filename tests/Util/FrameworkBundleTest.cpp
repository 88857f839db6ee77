/*
 * Checks where the framework's resource bundle comes from: the library itself while
 * OBRIX_FRAMEWORK_RESOURCES is unset, or the folder that variable names. The first test walks the
 * checkout's resources folder and compares each entry with what the bundle hands out. The second
 * points the variable at a full copy, then at an empty folder, then unsets it. The variable
 * belongs to the whole process, so each lookup depends on what was set just before it.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/Foundation/FileData.h"
#include "Util/FrameworkBundle.h"
#include "support/SystemLogCapture.h"

namespace obrix {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    // Binary mode and the unformatted stream iterators keep every byte, line ends and spaces
    // included, so images compare exactly.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// OBRIX_FRAMEWORK_RESOURCES for one scope.
class ResourcesSetting {
public:
    explicit ResourcesSetting(const std::string& folder) { setenv("OBRIX_FRAMEWORK_RESOURCES", folder.c_str(), 1); }
    // Unsets instead of restoring an earlier value, so the library's own resources serve after the
    // scope.
    ~ResourcesSetting() { unsetenv("OBRIX_FRAMEWORK_RESOURCES"); }
};

// The library carries its resources itself: every file of the checkout's resources folder, as it is there.
TEST(FrameworkBundleTest, TheLibraryCarriesEveryResourceByteForByte) {
    unsetenv("OBRIX_FRAMEWORK_RESOURCES");
    const auto bundle = frameworkClassBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.obrix.framework");
    EXPECT_NE(frameworkBundleByIdentifier(), nullptr);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(OBRIX_TEST_SOURCE_DIR) / "resources")) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto path = bundle->pathForResource(name, "");
        ASSERT_TRUE(path.has_value());
        // The path names nothing on disk, so the bytes compared next can't have come from the
        // checkout.
        EXPECT_FALSE(fs::exists(*path)) << "read from a folder: " << *path;
        EXPECT_EQ(platform::fileContents(*path), fileText(entry.path()));
        ++files;
    }
    // Without this floor, an empty folder would pass the loop without a single comparison.
    EXPECT_GT(files, 10);
    EXPECT_FALSE(bundle->pathForResource("missing", "svg"));
    EXPECT_FALSE(bundle->pathForResource("../resources/visa", "svg"));
}

// A host's folder replaces the library's resources; a folder without them fails with one line, once.
TEST(FrameworkBundleTest, AFolderOfTheHostsOwnReplacesThem) {
    const fs::path root = fs::temp_directory_path() / ("obrix-framework-bundle-" + std::to_string(getpid()));
    // Also creates root, which the copy below needs as the parent of "own".
    fs::create_directories(root / "empty");
    fs::copy(fs::path(OBRIX_TEST_SOURCE_DIR) / "resources", root / "own");
    {
        ResourcesSetting setting((root / "own").string());
        const auto bundle = frameworkClassBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->bundlePath(), (root / "own").string());
        EXPECT_EQ(bundle->pathForResource("visa", "svg"), (root / "own" / "visa.svg").string());
    }
    {
        ResourcesSetting setting((root / "empty").string());
        test::SystemLogCapture log;
        EXPECT_EQ(frameworkClassBundle(), nullptr);
        EXPECT_EQ(frameworkBundleByIdentifier(), nullptr);
        // Two lookups failed above, yet one line is expected: the second stays silent.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "[OBRIX SDK] framework resources not found (looked in: " + (root / "empty").string() +
                                      "); OBRIX_FRAMEWORK_RESOURCES names a folder without them: unset it to use "
                                      "the library's own");
    }
    EXPECT_NE(frameworkClassBundle(), nullptr) << "unset, the library's own serve again";
    fs::remove_all(root);
}

}  // namespace
}  // namespace obrix
