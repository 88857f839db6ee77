/*
 * Builds the JSON object of the request's texts, which appendPresent writes in the order listed
 * here.
 */
#include "Model/Messages/Request/ACSRequest.h"

#include "Model/Messages/Request/MessageObject.h"

namespace obrix {

nlohmann::ordered_json ACSRequest::dictionary() const {
    auto object = nlohmann::ordered_json::object();
    appendPresent(object, {{"PaReq", &PaReq_}, {"TermUrl", &TermUrl_}, {"MD", &MD_}});
    return object;
}

}  // namespace obrix
