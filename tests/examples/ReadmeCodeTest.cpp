#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Checkout/MerchantURLSettings.h"

namespace {

std::string readSourceFile(const std::string& path) {
    std::ifstream file(std::string(OBRIX_TEST_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Block {
    std::string language;
    std::string text;  // the lines between the fences, each ending in a newline
    int line;          // of the opening fence in README.md
};

// The fenced blocks of README.md under the headings (each up to the next heading). A block inside a list
// item is indented as its fence is; that indentation is not part of its text.
std::vector<Block> blocksUnder(const std::set<std::string>& headings) {
    std::istringstream readme(readSourceFile("README.md"));
    std::vector<Block> blocks;
    bool inSection = false;
    Block* open = nullptr;
    std::size_t indent = 0;
    int number = 0;
    for (std::string line; std::getline(readme, line);) {
        ++number;
        if (!open && line.rfind("#", 0) == 0) inSection = headings.count(line) > 0;
        if (!inSection) continue;
        const auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 3, "```") == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(start + 3), "", number});
                open = &blocks.back();
                indent = start;
            }
        } else if (open) {
            open->text += (line.size() > indent ? line.substr(indent) : std::string()) + "\n";
        }
    }
    return blocks;
}

// Each block stands, line for line, in one of the files given for its language.
void expectTakenFrom(const std::vector<Block>& blocks, const std::multimap<std::string, std::string>& sourcesOf,
                     std::map<std::string, int>& seen) {
    for (const auto& block : blocks) {
        SCOPED_TRACE("README.md:" + std::to_string(block.line) + ": a " + block.language + " block");
        const auto [first, last] = sourcesOf.equal_range(block.language);
        ASSERT_NE(first, last) << "no example holds the README's " << block.language << " blocks";
        std::string files;
        bool found = false;
        for (auto source = first; source != last && !found; ++source) {
            found = ("\n" + readSourceFile(source->second)).find("\n" + block.text) != std::string::npos;
            files += " " + source->second;
        }
        EXPECT_TRUE(found) << "not in any of" << files << " as written:\n" << block.text;
        ++seen[block.language];
    }
}

// The code a merchant developer copies from the README is the quick start's own, which CI builds and
// runs: each block stands, line for line, in the file it comes from.
TEST(ReadmeCodeTest, EmbeddingBlocksAreTakenFromTheQuickStart) {
    std::map<std::string, int> seen;
    expectTakenFrom(blocksUnder({"## Embedding", "### Where the framework finds its resources", "### Quick start"}),
                    {{"cpp", "examples/quickstart/main.cpp"}, {"cmake", "examples/quickstart/CMakeLists.txt"}}, seen);
    EXPECT_GE(seen["cpp"], 2);
    EXPECT_EQ(seen["cmake"], 1);
}

// The wallet section's pieces are the files of examples/wallet, whose two programs the build compiles.
TEST(ReadmeCodeTest, WalletBlocksAreTakenFromTheWalletExample) {
    std::map<std::string, int> seen;
    expectTakenFrom(blocksUnder({"### Wallet payments"}),
                    {{"cpp", "examples/wallet/shop.cpp"},
                     {"cpp", "examples/wallet/gtk-shop.cpp"},
                     {"xml", "examples/wallet/Info.plist"},
                     {"ini", "examples/wallet/com.example.shop.desktop"}},
                    seen);
    EXPECT_EQ(seen["cpp"], 2);
    EXPECT_EQ(seen["xml"], 1);
    EXPECT_EQ(seen["ini"], 1);
}

// The example's property list is one the wallet road takes as it is: a merchant who copies it gets a
// hand-off, not a refusal.
TEST(ReadmeCodeTest, TheWalletExamplesBundleIsOneTheHandOffTakes) {
    setenv("OBRIX_MAIN_BUNDLE", (std::string(OBRIX_TEST_SOURCE_DIR) + "/examples/wallet").c_str(), 1);
    const auto settings = obrix::MerchantURLSettings::read();
    unsetenv("OBRIX_MAIN_BUNDLE");
    EXPECT_EQ(settings.identifier, "com.example.shop");
    EXPECT_EQ(settings.urlName, "com.example.shop");
    EXPECT_EQ(settings.returnScheme, "exampleshop");
    EXPECT_TRUE(settings.allowHandOff(true));
    EXPECT_EQ(settings.handOffAddress("quarnpay", "QR"),
              "quarnpay://payment/QRCode?qrdata=QR&source=com.example.shop&urlscheme=exampleshop");
}

}  // namespace
