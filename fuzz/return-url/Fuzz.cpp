// Any text as the URL that opens the merchant's app: through URL parsing, the query's items and the wallet
// return handling. The handling answers true exactly when the decoded query has "source" and "retCode".
#include <cstddef>
#include <cstdint>
#include <set>

#include <glib.h>

#include <obrix/Model/Service/PaymentRequestManager.h>

#include "FuzzCheck.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

using namespace obrix;

namespace {

bool utf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string text = fuzz::text(data, size);
    const auto url = platform::URL::URLWithString(text);
    if (url) FUZZ_CHECK(url->absoluteString() == text);

    const auto components = platform::URLComponents::componentsWithURL(url);
    FUZZ_CHECK((components != nullptr) == (url != nullptr));
    std::set<std::string> names;
    std::optional<std::string> retCode;
    if (components && components->queryItems()) {
        FUZZ_CHECK(url->query().has_value());
        for (const auto& item : *components->queryItems()) {
            FUZZ_CHECK(utf8(item.name) && item.name.find('\0') == std::string::npos);
            if (!item.value) continue;
            FUZZ_CHECK(utf8(*item.value));
            if (auto value = platform::stringByRemovingPercentEncoding(*item.value)) {
                FUZZ_CHECK(utf8(*value));
                names.insert(item.name);
                if (item.name == "retCode") retCode = value;
            }
        }
    }
    const bool carriesReturn = names.count("source") && names.count("retCode");

    // A known return code schedules its outcome for a second later, which never comes here: a few of those
    // are enough, so that pending work does not pile up over millions of runs.
    static int scheduled = 0;
    const bool known = retCode && retCode->size() == 4 && retCode->compare(0, 3, "100") == 0 &&
                       (*retCode)[3] >= '1' && (*retCode)[3] <= '8';
    if (carriesReturn && known && ++scheduled > 500) return 0;
    FUZZ_CHECK(PaymentRequestManager::handleOpenURL(nullptr, url) == carriesReturn);
    return 0;
}
