#include <gtest/gtest.h>

#include <obrix/Model/Error/ErrorCode.h>

#include "Model/Error/ErrorCodeHandler.h"

namespace obrix {
namespace {

TEST(ErrorCodeTables, HoldTheirEntriesAtTheirPositions) {
    EXPECT_EQ(stageCode.size(), 7u);
    EXPECT_EQ(actionCode.size(), 4u);
    EXPECT_EQ(errorCode.size(), 30u);
    const std::array<std::string, 7> stages = {"1000", "2100", "2200", "2300", "2400", "2500", "5100"};
    EXPECT_EQ(stageCode, stages);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(actionCode[i], std::to_string(i));
    struct Row { std::size_t index; const char* code; };
    for (auto row : {Row{0, "8001"}, Row{1, "9001"}, Row{6, "9006"}, Row{7, "9021"}, Row{9, "9031"},
                     Row{10, "9032"}, Row{15, "9041"}, Row{20, "9046"}, Row{21, "9061"}, Row{22, "9071"},
                     Row{29, "9078"}})
        EXPECT_EQ(errorCode[row.index], row.code) << "errorCode[" << row.index << "]";
}

TEST(ErrorCodeHandler, ComposesResponseCodes) {
    struct Row { const char* stage; const char* action; const char* error; const char* response; };
    for (auto row : {Row{"2100", "1", "9004", "2100-69004"}, Row{"5100", "0", "9078", "5100-69078"},
                     Row{"2500", "3", "9072", "2500-69072"}}) {
        auto e = ErrorCodeHandler::generateErrorCode(row.stage, row.action, row.error);
        EXPECT_EQ(e->responseCode(), row.response);
        EXPECT_EQ(e->actionCode(), row.action);
    }
}

TEST(ErrorCodeHandler, StagelessErrorGainsItsStageInPlace) {
    auto e = ErrorCodeHandler::generateErrorCode("2", "9005");
    EXPECT_EQ(e->responseCode(), "-69005");
    EXPECT_EQ(e->actionCode(), "2");
    auto same = ErrorCodeHandler::updateStageCode("2500", e);
    EXPECT_EQ(same.get(), e.get());
    EXPECT_EQ(e->responseCode(), "2500-69005");
    // The two-step form equals direct composition.
    EXPECT_EQ(ErrorCodeHandler::updateStageCode("2300", ErrorCodeHandler::generateErrorCode("1", "9002"))->responseCode(),
              ErrorCodeHandler::generateErrorCode("2300", "1", "9002")->responseCode());
}

TEST(QUARNError, KeepsGatewayCodesUnchanged) {
    QUARNError e("G-51", "2");
    EXPECT_EQ(e.responseCode(), "G-51");
    EXPECT_EQ(e.actionCode(), "2");
    QUARNError absent(std::nullopt, std::nullopt);
    EXPECT_FALSE(absent.responseCode());
    EXPECT_FALSE(absent.actionCode());
}

}  // namespace
}  // namespace obrix
