/*
 * Folds the gateway's schemes into the list the chooser shows, and tells card types from the rest.
 * merged() keys each scheme through typeOf() and isCard(), so both card types share one key.
 */
#include "Checkout/OfferedServices.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Util/Describe.h"

namespace obrix {

PaymentSchemeList OfferedServices::merged(const PaymentSchemeList& list) {
    std::vector<std::pair<std::string, std::shared_ptr<PaymentScheme>>> table;
    for (const auto& scheme : list) {
        if (!scheme) continue;
        bool card = isCard(typeOf(scheme));
        std::string key = card ? entryOf(ServiceTypeEntry::Card) : scheme->name().value_or("");
        // A linear search keeps the order of first appearance, and a replacement keeps the old
        // place: card A, Q1, card B, Q2, with both Q named alike, gives card A, Q2. Schemes other
        // than cards that have no name share the key "".
        auto found = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == key; });
        if (found == table.end()) table.emplace_back(key, scheme);
        else if (!card) found->second = scheme;
    }
    PaymentSchemeList out;
    for (auto& entry : table) out.push_back(std::move(entry.second));
    return out;
}

std::string OfferedServices::typeOf(const std::shared_ptr<PaymentScheme>& scheme) {
    return scheme && scheme->serviceType() ? scheme->serviceType()->name() : "";
}

bool OfferedServices::isCard(const std::string& type) {
    return type == entryOf(ServiceTypeEntry::Card) || type == entryOf(ServiceTypeEntry::CardAmex);
}

std::string OfferedServices::describeList(const std::shared_ptr<PaymentSchemeList>& list) {
    if (!list) return "(null)";
    std::string text = "(";
    for (std::size_t i = 0; i < list->size(); ++i) text += (i ? ", " : "") + describe(list->at(i).get());
    return text + ")";
}

}  // namespace obrix
