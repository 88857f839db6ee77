/*
 * Reads README.md from the test source folder, cuts out one section by its heading and turns the
 * lines opening with a back-quoted cell into rows. A line that fails the strict pattern is still
 * returned with only its text set, so a caller can notice it. An unreadable file or a missing
 * heading gives no rows.
 */
#include "support/ReadmeCodeTable.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace obrix::test {

std::vector<ReadmeCodeRow> readmeCodeRows() {
    std::ifstream file(std::string(OBRIX_TEST_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const auto start = all.find("## Error codes the delegate receives");
    if (start == std::string::npos) return {};
    const auto end = all.find("\n## ", start + 1);
    // With no later second-level heading the section runs to the end of the text.
    std::istringstream section(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // | `2100-69006` | 1 | 2100 | 9006 | what happened | what to do |
    const std::regex row(R"(^\| `([^`]+)` \| ([0-3](?: or [0-3])*) \| (\d{4}) \| (\d{4}) \| ([^|]+) \| ([^|]+) \|$)");
    std::vector<ReadmeCodeRow> rows;
    std::string line;
    while (std::getline(section, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        std::smatch match;
        ReadmeCodeRow parsed;
        parsed.line = line;
        if (std::regex_match(line, match, row)) {
            parsed.responseCode = match[1];
            std::istringstream actions(match[2].str());
            // "1 or 3" becomes the actions "1" and "3".
            for (std::string word; actions >> word;)
                if (word != "or") parsed.actions.push_back(word);
            parsed.stage = match[3];
            parsed.error = match[4];
            parsed.happened = match[5];
            parsed.next = match[6];
            // Cuts padding spaces the pattern leaves; a cell of spaces only becomes empty.
            for (auto* cell : {&parsed.happened, &parsed.next}) cell->erase(cell->find_last_not_of(' ') + 1);
        }
        rows.push_back(parsed);
    }
    return rows;
}

}  // namespace obrix::test
