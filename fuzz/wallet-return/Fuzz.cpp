// Any text as the wallet's return code: at most one outcome, and one only for the eight known codes.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "Model/Handler/MessageHandler.h"

using namespace obrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    // An empty input stands for the absent code too.
    std::optional<std::string> code;
    if (size > 0) code = fuzz::text(data, size);

    int calls = 0;
    MessageHandler::handleQRCode(code, [&](auto result, auto error) {
        ++calls;
        FUZZ_CHECK((result == nullptr) != (error == nullptr));
        if (result) FUZZ_CHECK(*code == "1004" && result->txn_Status() == "00000");
    });
    const bool known = code && code->size() == 4 && code->compare(0, 3, "100") == 0 && (*code)[3] >= '1' &&
                       (*code)[3] <= '8';
    FUZZ_CHECK(calls == (known ? 1 : 0));
    return 0;
}
