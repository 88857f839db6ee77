// The README's table of the codes a merchant's delegate can receive is read against the code tables, so the
// merchants' documentation cannot drift from what the framework composes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <obrix/Model/Error/ErrorCode.h>

#include "Model/Error/ErrorCodeHandler.h"
#include "support/ReadmeCodeTable.h"

namespace obrix {
namespace {

using test::ReadmeCodeRow;

bool contains(const auto& table, const std::string& entry) {
    return std::find(table.begin(), table.end(), entry) != table.end();
}

TEST(ErrorCodeReadme, EveryRowIsComposedFromTheTables) {
    const auto rows = test::readmeCodeRows();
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
    const auto rows = test::readmeCodeRows();
    for (std::size_t i = 0; i < errorCode.size(); ++i) {
        const bool listed = std::any_of(rows.begin(), rows.end(), [&](const ReadmeCodeRow& row) { return row.error == errorCode[i]; });
        EXPECT_EQ(listed, !neverRaised.count(static_cast<ErrorEntry>(i))) << "errorCode[" << i << "] " << errorCode[i];
    }
}

TEST(ErrorCodeReadme, TheClosedChooserReadsAsSuch) {
    const auto rows = test::readmeCodeRows();
    auto row = std::find_if(rows.begin(), rows.end(), [](const ReadmeCodeRow& r) { return r.responseCode == "2100-69006"; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->actions, std::vector<std::string>{"1"});
    EXPECT_NE(row->happened.find("closed the chooser"), std::string::npos);
}

}  // namespace
}  // namespace obrix
