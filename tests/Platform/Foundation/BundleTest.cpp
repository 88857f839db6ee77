#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/Foundation/Bundle.h"
#include "Util/FrameworkBundle.h"
#include "Util/Settings.h"

namespace obrix::platform {
namespace {

TEST(Bundle, ReadsItsInfoPlistAndResources) {
    auto folder = std::filesystem::temp_directory_path() / ("obrix-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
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

    EXPECT_EQ(Bundle::bundleWithIdentifier("com.example.app", {"/nonexistent", folder.string()})->bundlePath(),
              folder.string());
    EXPECT_FALSE(Bundle::bundleWithIdentifier("com.other", {folder.string()}));
    EXPECT_TRUE(Bundle("/nonexistent").infoDictionary().empty());
    std::filesystem::remove_all(folder);
}

TEST(Bundle, FrameworkBundleIsFoundByItsIdentifierSetting) {
    auto saved = Settings::shared();
    auto bundle = frameworkBundleByIdentifier();
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->stringForInfoKey("CFBundleShortVersionString"));
    EXPECT_TRUE(bundle->stringForInfoKey("CFBundleVersion"));
    Settings::shared().frameworkBundleIdentifier = "com.example.not-the-framework";
    EXPECT_FALSE(frameworkBundleByIdentifier());
    EXPECT_TRUE(frameworkClassBundle()) << "the class bundle does not depend on the identifier";
    Settings::shared() = saved;
}

}  // namespace
}  // namespace obrix::platform
