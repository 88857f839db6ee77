/*
 * Writes the request's present values into one JSON object in a fixed order.
 */
#include "Model/Messages/Request/Payment3DRequest.h"

#include "Model/Messages/Request/MessageObject.h"

namespace obrix {

nlohmann::ordered_json Payment3DRequest::dictionary() const {
    auto object = nlohmann::ordered_json::object();
    appendPresent(object, {{"txnRand", &txnRand_},
                           {"name", &name_},
                           {"expiryMonth", &expiryMonth_},
                           {"expiryYear", &expiryYear_},
                           {"consumerEmail", &consumerEmail_},
                           {"enc", &enc_}});
    // appendPresent takes only texts, so this JSON value is written by hand between two calls,
    // which keeps its place after enc. A held JSON null is still written, as null.
    if (merchantTxnRef_) object["merchantTxnRef"] = *merchantTxnRef_;
    appendPresent(object, {{"quarnMid", &quarnMid_},
                           {"paymentMode", &paymentMode_},
                           {"clientInfo", &clientInfo_},
                           {"apcData", &apcData_}});
    return object;
}

}  // namespace obrix
