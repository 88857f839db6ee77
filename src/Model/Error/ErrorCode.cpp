/*
 * Holds the code tables and builds errors from positions in them. Each tableError form turns its
 * enum entries into the table's strings and leaves the joining to ErrorCodeHandler.
 */
#include <obrix/Model/Error/ErrorCode.h>

#include "Model/Error/ErrorCodeHandler.h"

namespace obrix {

const std::array<std::string, 7> stageCode = {"1000", "2100", "2200", "2300", "2400", "2500", "5100"};

const std::array<std::string, 4> actionCode = {"0", "1", "2", "3"};

// Entries the framework never raises keep their positions.
const std::array<std::string, 30> errorCode = {
    "8001", "9001", "9002", "9003", "9004", "9005", "9006", "9021", "9022", "9031",
    "9032", "9033", "9034", "9035", "9036", "9041", "9042", "9043", "9044", "9045",
    "9046", "9061", "9071", "9072", "9073", "9074", "9075", "9076", "9077", "9078",
};

// The last named position of each table is its last entry.
static_assert(static_cast<std::size_t>(StageEntry::WalletHandOff) + 1 == std::tuple_size_v<decltype(stageCode)>);
// These checks compare lengths only: a string added without a new last enum entry stops the build,
// but two swapped strings go unnoticed.
static_assert(static_cast<std::size_t>(ActionEntry::Three) + 1 == std::tuple_size_v<decltype(actionCode)>);
static_assert(static_cast<std::size_t>(ErrorEntry::WalletReturned1008) + 1 == std::tuple_size_v<decltype(errorCode)>);

std::shared_ptr<QUARNError> tableError(StageEntry stage, ActionEntry action, ErrorEntry error) {
    return ErrorCodeHandler::generateErrorCode(entryOf(stage), entryOf(action), entryOf(error));
}

// For callers that do not know the stage; ErrorCodeHandler::updateStageCode can put it in front
// later.
std::shared_ptr<QUARNError> tableError(ActionEntry action, ErrorEntry error) {
    return ErrorCodeHandler::generateErrorCode(entryOf(action), entryOf(error));
}

}  // namespace obrix
