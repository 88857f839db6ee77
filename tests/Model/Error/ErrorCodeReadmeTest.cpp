// The README's table of the codes a merchant's delegate can receive is read against the code tables, so the
// merchants' documentation cannot drift from what the framework composes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Model/Error/ErrorCode.h"
#include "Model/Error/ErrorCodeHandler.h"

namespace obrix {
namespace {

struct TableRow {
    std::string line;
    std::string responseCode;
    std::vector<std::string> actions;
    std::string stage;
    std::string error;
    std::string happened;
};

std::vector<TableRow> readmeRows() {
    std::ifstream file(std::string(OBRIX_TEST_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const auto start = all.find("## Error codes the delegate receives");
    if (start == std::string::npos) return {};
    const auto end = all.find("\n## ", start + 1);
    std::istringstream section(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // | `2100-69006` | 1 | 2100 | 9006 | what happened | what to do |
    const std::regex row(R"(^\| `([^`]+)` \| ([0-3](?: or [0-3])*) \| (\d{4}) \| (\d{4}) \| ([^|]+) \| ([^|]+) \|$)");
    std::vector<TableRow> rows;
    std::string line;
    while (std::getline(section, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        std::smatch match;
        TableRow parsed;
        parsed.line = line;
        if (std::regex_match(line, match, row)) {
            parsed.responseCode = match[1];
            std::istringstream actions(match[2].str());
            for (std::string word; actions >> word;)
                if (word != "or") parsed.actions.push_back(word);
            parsed.stage = match[3];
            parsed.error = match[4];
            parsed.happened = match[5];
        }
        rows.push_back(parsed);
    }
    return rows;
}

bool contains(const auto& table, const std::string& entry) {
    return std::find(table.begin(), table.end(), entry) != table.end();
}

TEST(ErrorCodeReadme, EveryRowIsComposedFromTheTables) {
    const auto rows = readmeRows();
    ASSERT_GT(rows.size(), 20u) << "README.md has no error-code table";
    std::set<std::string> codes;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_FALSE(row.responseCode.empty()) << "the row does not have the table's form";
        EXPECT_TRUE(contains(stageCode, row.stage));
        EXPECT_TRUE(contains(errorCode, row.error));
        EXPECT_TRUE(codes.insert(row.responseCode).second) << "listed twice";
        for (const auto& action : row.actions) {
            EXPECT_TRUE(contains(actionCode, action));
            EXPECT_EQ(ErrorCodeHandler::generateErrorCode(row.stage, action, row.error)->responseCode(), row.responseCode);
            // Action "0" belongs to the wallet hand-off's stage only.
            EXPECT_EQ(action == "0", row.stage == entryOf(StageEntry::WalletHandOff));
        }
    }
}

TEST(ErrorCodeReadme, EveryRaisedErrorIsExplained) {
    // Entries the framework never raises keep their positions in the table but need no row.
    const std::set<ErrorEntry> neverRaised = {ErrorEntry::NotRaised9032, ErrorEntry::NotRaised9034,
                                              ErrorEntry::NotRaised9035, ErrorEntry::NotRaised9036,
                                              ErrorEntry::NotRaised9043, ErrorEntry::NotRaised9044,
                                              ErrorEntry::NotRaised9045};
    const auto rows = readmeRows();
    for (std::size_t i = 0; i < errorCode.size(); ++i) {
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const TableRow& row) { return row.error == errorCode[i]; });
        EXPECT_EQ(listed, !neverRaised.count(static_cast<ErrorEntry>(i))) << "errorCode[" << i << "] " << errorCode[i];
    }
}

TEST(ErrorCodeReadme, TheClosedChooserReadsAsSuch) {
    const auto rows = readmeRows();
    auto row = std::find_if(rows.begin(), rows.end(), [](const TableRow& r) { return r.responseCode == "2100-69006"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->actions, std::vector<std::string>{"1"});
    EXPECT_NE(row->happened.find("closed the chooser"), std::string::npos);
}

}  // namespace
}  // namespace obrix
