/*
 * Builds the JSON object from the five texts, leaving out those that are absent; with none present
 * the result is an empty object, not a null.
 */
#include "Model/Messages/Request/RequestQRInfo.h"

#include "Model/Messages/Request/MessageObject.h"

namespace obrix {

nlohmann::ordered_json RequestQRInfo::dictionary() const {
    auto object = nlohmann::ordered_json::object();
    appendPresent(object, {{"txnRand", &txnRand_},
                           {"quarnTxnRef", &quarnTxnRef_},
                           {"quarnMid", &quarnMid_},
                           {"quarnMidIndicator", &quarnMidIndicator_},
                           {"paymentMode", &paymentMode_}});
    return object;
}

}  // namespace obrix
