#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The fenced blocks of README.md under the headings (each up to the next heading).
std::vector<Block> blocksUnder(const std::set<std::string>& headings) {
    std::istringstream readme(readSourceFile("README.md"));
    std::vector<Block> blocks;
    bool inSection = false;
    Block* open = nullptr;
    int number = 0;
    for (std::string line; std::getline(readme, line);) {
        ++number;
        if (!open && line.rfind("#", 0) == 0) inSection = headings.count(line) > 0;
        if (!inSection) continue;
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), "", number});
                open = &blocks.back();
            }
        } else if (open) {
            open->text += line + "\n";
        }
    }
    return blocks;
}

// The code a merchant developer copies from the README is the quick start's own, which CI builds and
// runs: each block stands, line for line, in the file it comes from.
TEST(ReadmeCodeTest, EmbeddingBlocksAreTakenFromTheQuickStart) {
    const std::map<std::string, std::string> sourceOf = {{"cpp", "examples/quickstart/main.cpp"},
                                                         {"cmake", "examples/quickstart/CMakeLists.txt"}};
    const auto blocks =
        blocksUnder({"## Embedding", "### Where the framework finds its resources", "### Quick start"});
    std::map<std::string, int> seen;
    for (const auto& block : blocks) {
        SCOPED_TRACE("README.md:" + std::to_string(block.line) + ": a " + block.language + " block");
        const auto source = sourceOf.find(block.language);
        ASSERT_NE(source, sourceOf.end()) << "no example holds the README's " << block.language << " blocks";
        const std::string file = "\n" + readSourceFile(source->second);
        EXPECT_NE(file.find("\n" + block.text), std::string::npos)
            << "not in " << source->second << " as written:\n" << block.text;
        ++seen[block.language];
    }
    EXPECT_GE(seen["cpp"], 2);
    EXPECT_EQ(seen["cmake"], 1);
}

}  // namespace
