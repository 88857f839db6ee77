/*
 * Pins the contents of the stage, action and error code tables and the way their entries are
 * joined into the codes an error carries. The tables are read once by raw index and once by enum
 * name, so a moved entry shows up from both sides. Compile-time checks then fix which argument
 * types tableError accepts, and the later tests build errors from names and from plain strings and
 * compare them with literal results. An error can start without a stage and gain it afterwards
 * through updateStageCode.
 */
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
    // An action entry is the decimal text of its own index, "0" to "3", so the expected value can
    // be computed instead of listed.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(actionCode[i], std::to_string(i));
    // The codes run in blocks with gaps, so no single offset leads from index to code: index 6 is
    // "9006" but index 7 is "9021". The rows sit mostly at block edges, where an inserted or
    // removed entry shifts what follows and fails here.
    struct Row { std::size_t index; const char* code; };
    for (auto row : {Row{0, "8001"}, Row{1, "9001"}, Row{6, "9006"}, Row{7, "9021"}, Row{9, "9031"},
                     Row{10, "9032"}, Row{15, "9041"}, Row{20, "9046"}, Row{21, "9061"}, Row{22, "9071"},
                     Row{29, "9078"}})
        EXPECT_EQ(errorCode[row.index], row.code) << "errorCode[" << row.index << "]";
}

TEST(ErrorCodeTables, EachNamedPositionHoldsTheEntryItStandsFor) {
    struct StageRow { StageEntry name; const char* code; };
    for (auto row : {StageRow{StageEntry::RequestCheck, "1000"}, StageRow{StageEntry::OpeningPayment, "2100"},
                     StageRow{StageEntry::DirectDebit, "2200"}, StageRow{StageEntry::CardPayment, "2300"},
                     StageRow{StageEntry::FailedCardAnswer, "2400"}, StageRow{StageEntry::QrWallet, "2500"},
                     StageRow{StageEntry::WalletHandOff, "5100"}})
        EXPECT_EQ(entryOf(row.name), row.code);
    // The enum value has to equal the digit its entry holds, because the expected text is made
    // from the value itself.
    for (auto action : {ActionEntry::Zero, ActionEntry::One, ActionEntry::Two, ActionEntry::Three})
        EXPECT_EQ(entryOf(action), std::to_string(static_cast<std::size_t>(action)));
    struct ErrorRow { ErrorEntry name; const char* code; };
    // The 31 rows cover 30 codes: WalletReturned1006 and MerchantUrlSettings both have to read
    // "9076".
    for (auto row : {ErrorRow{ErrorEntry::MissingInput, "8001"}, ErrorRow{ErrorEntry::NoConnection, "9001"},
                     ErrorRow{ErrorEntry::TimedOut, "9002"}, ErrorRow{ErrorEntry::TransportFailed, "9003"},
                     ErrorRow{ErrorEntry::CannotMakeRequest, "9004"}, ErrorRow{ErrorEntry::AnswerUnreadable, "9005"},
                     ErrorRow{ErrorEntry::PayerLeft, "9006"}, ErrorRow{ErrorEntry::NoPaymentService, "9021"},
                     ErrorRow{ErrorEntry::GatewayRefused, "9022"}, ErrorRow{ErrorEntry::DebitPageFailed, "9031"},
                     ErrorRow{ErrorEntry::NotRaised9032, "9032"}, ErrorRow{ErrorEntry::PageMessageUnusable, "9033"},
                     ErrorRow{ErrorEntry::NotRaised9034, "9034"}, ErrorRow{ErrorEntry::NotRaised9035, "9035"},
                     ErrorRow{ErrorEntry::NotRaised9036, "9036"}, ErrorRow{ErrorEntry::EncryptionFailed, "9041"},
                     ErrorRow{ErrorEntry::Incomplete3DSecure, "9042"}, ErrorRow{ErrorEntry::NotRaised9043, "9043"},
                     ErrorRow{ErrorEntry::NotRaised9044, "9044"}, ErrorRow{ErrorEntry::NotRaised9045, "9045"},
                     ErrorRow{ErrorEntry::FailedWithoutGatewayCodes, "9046"}, ErrorRow{ErrorEntry::NoQrData, "9061"},
                     ErrorRow{ErrorEntry::WalletCannotOpen, "9071"}, ErrorRow{ErrorEntry::WalletReturned1001, "9072"},
                     ErrorRow{ErrorEntry::WalletReturned1002, "9073"}, ErrorRow{ErrorEntry::WalletReturned1003, "9074"},
                     ErrorRow{ErrorEntry::WalletReturned1005, "9075"}, ErrorRow{ErrorEntry::WalletReturned1006, "9076"},
                     ErrorRow{ErrorEntry::MerchantUrlSettings, "9076"}, ErrorRow{ErrorEntry::WalletReturned1007, "9077"},
                     ErrorRow{ErrorEntry::WalletReturned1008, "9078"}})
        EXPECT_EQ(entryOf(row.name), row.code) << "position " << static_cast<std::size_t>(row.name);
    // An entry read by name is the table's own text, not a copy.
    EXPECT_EQ(&entryOf(ErrorEntry::PayerLeft), &errorCode[6]);
}

// Each table's positions have a type of their own: a swapped stage and error does not compile.
template <typename Stage, typename Action, typename Error>
constexpr bool composes = requires(Stage stage, Action action, Error error) { tableError(stage, action, error); };
// Guards the three refusals below. If tableError did not accept even the right order, composes
// would be false for all of them and they would pass without proving anything.
static_assert(composes<StageEntry, ActionEntry, ErrorEntry>);
static_assert(!composes<ErrorEntry, ActionEntry, StageEntry>);
static_assert(!composes<StageEntry, ErrorEntry, ActionEntry>);
// Raw indexes are refused too, so a caller has to name a position instead of passing a number.
static_assert(!composes<std::size_t, std::size_t, std::size_t>);

TEST(ErrorCodeTables, NamedErrorsComposeAsTheirTriples) {
    struct Row { std::shared_ptr<QUARNError> error; const char* response; const char* action; };
    // The response code is the stage, then "-6", then the error: "2100" and "9006" give
    // "2100-69006". The action is not part of it and is read separately. Without a stage the text
    // starts at the dash.
    const Row rows[] = {
        {tableError(StageEntry::OpeningPayment, ActionEntry::One, ErrorEntry::PayerLeft), "2100-69006", "1"},
        {tableError(StageEntry::WalletHandOff, ActionEntry::Zero, ErrorEntry::WalletReturned1008), "5100-69078", "0"},
        {tableError(ActionEntry::Two, ErrorEntry::AnswerUnreadable), "-69005", "2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.response);
        EXPECT_EQ(row.error->responseCode(), row.response);
        EXPECT_EQ(row.error->actionCode(), row.action);
    }
}

TEST(ErrorCodeHandler, ComposesResponseCodes) {
    // The string form takes the entries' text directly, so "2500", "3" and "9072" give
    // "2500-69072" with action "3".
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
    // The stage goes in front of the existing text, turning "-69005" into "2500-69005". The
    // returned pointer is the one passed in, so other holders of that error see the new code as
    // well.
    auto same = ErrorCodeHandler::updateStageCode("2500", e);
    EXPECT_EQ(same.get(), e.get());
    EXPECT_EQ(e->responseCode(), "2500-69005");
    // The two-step form equals direct composition.
    EXPECT_EQ(ErrorCodeHandler::updateStageCode("2300", ErrorCodeHandler::generateErrorCode("1", "9002"))->responseCode(),
              ErrorCodeHandler::generateErrorCode("2300", "1", "9002")->responseCode());
}

TEST(QUARNError, KeepsGatewayCodesUnchanged) {
    // "G-51" does not have the stage-dash-error shape, and the constructor still keeps it: codes
    // given directly are neither checked nor rebuilt.
    QUARNError e("G-51", "2");
    EXPECT_EQ(e.responseCode(), "G-51");
    EXPECT_EQ(e.actionCode(), "2");
    // Absent codes stay absent. An optional holding an empty text would convert to true and fail
    // these checks.
    QUARNError absent(std::nullopt, std::nullopt);
    EXPECT_FALSE(absent.responseCode());
    EXPECT_FALSE(absent.actionCode());
}

}  // namespace
}  // namespace obrix
