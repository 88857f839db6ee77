/*
 * Builds the request so that msg is an object from the start and is written even when empty.
 */
#include "Model/Messages/Request/PaymentQRRequest.h"

namespace obrix {

PaymentQRRequest::PaymentQRRequest(std::optional<std::string> ss, const std::optional<nlohmann::ordered_json>& msg,
                                   std::optional<std::string> clientInfo)
    : ss_(std::move(ss)),
      msg_(msg && msg->is_object() ? *msg : nlohmann::ordered_json::object()),
      clientInfo_(std::move(clientInfo)) {}

nlohmann::ordered_json PaymentQRRequest::dictionary() const {
    auto object = nlohmann::ordered_json::object();
    // Each key depends on the one before: without ss the result is {}, even if clientInfo is set;
    // without clientInfo it holds ss and msg.
    if (!ss_) return object;
    object["ss"] = *ss_;
    object["msg"] = msg_;
    if (!clientInfo_) return object;
    object["clientInfo"] = *clientInfo_;
    return object;
}

}  // namespace obrix
