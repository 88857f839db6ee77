// Any bytes as the body the payment page's script posts: read as JSON when they parse, else posted as a
// string. The first byte picks the handler name and whether a body is there at all. At most one report
// comes out, and only for the outcome's own name.
#include <cstddef>
#include <cstdint>

#include <glib.h>
#include <nlohmann/json.hpp>

#include <obrix/Model/Messages/Response/DebitCreditResponse.h>

#include "Controllers/ScriptMessageDecision.h"
#include "FuzzCheck.h"

using namespace obrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string text = fuzz::text(data + 1, size - 1);
    const bool ourName = (mode & 1) == 0;
    std::optional<nlohmann::ordered_json> body;
    if ((mode & 2) == 0) {
        body = nlohmann::ordered_json::parse(text, nullptr, false);
        if (body->is_discarded()) body = nlohmann::ordered_json(text);
    }
    const platform::ScriptMessage message(ourName ? kScriptMessageName : "onReceivedDat", body, {});

    int codes = 0;
    const auto outcome = decideScriptMessage(message, [&](const std::string& key, const std::string&) {
        FUZZ_CHECK(key == "stageRespCode" || key == "actionCode");
        ++codes;
    });
    FUZZ_CHECK(codes <= 2);
    if (!ourName) {
        FUZZ_CHECK(!outcome && codes == 0);
        return 0;
    }
    FUZZ_CHECK(outcome.has_value());
    // Exactly one of the two reports.
    FUZZ_CHECK((outcome->result != nullptr) != (outcome->error != nullptr));
    if (outcome->result) FUZZ_CHECK(message.bodyIsDictionary());

    // The form-decoded response text is UTF-8 whenever there is one.
    if (auto decoded = decodeFormURLEncoded(text))
        FUZZ_CHECK(g_utf8_validate(decoded->data(), static_cast<gssize>(decoded->size()), nullptr));
    return 0;
}
