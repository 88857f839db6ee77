/*
 * Declares static functions that take an optional answer and report through a callback instead of
 * a return value; filterServiceType is the exception and returns its text directly.
 * NetworkHandler.cpp uses three of them to read the body of a successful answer.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Model/Service/ServiceType.h>
#include <obrix/Util/Bytes.h>

#include "Model/Messages/Response/Payment3DResponse.h"
#include "Model/Messages/Response/ServiceResponse.h"

namespace obrix {

// Turns the gateway's answers and the wallet's return codes into records or errors. No state.
class MessageHandler {
public:
    using ServiceCallback = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<ServiceResponse>)>;
    using QRDataCallback = std::function<void(std::shared_ptr<QUARNError>, std::optional<std::string>)>;
    using Payment3DCallback = std::function<void(std::shared_ptr<QUARNError>, std::shared_ptr<Payment3DResponse>)>;
    // Note the order: result first, error second.
    using QRCodeCallback = std::function<void(std::shared_ptr<NonDebitCreditResponse>, std::shared_ptr<QUARNError>)>;

    // NetworkHandler.cpp passes this and the next two body parsers lambdas that hold references to
    // its locals, so the callback must be called before the parser returns, not kept for later.
    static void parseApiServiceResponse(const std::optional<Bytes>& body, const ServiceCallback& callback);
    static std::string filterServiceType(const std::shared_ptr<ServiceType>& type);
    static void parseApiQRDataResponse(const std::optional<Bytes>& body, const QRDataCallback& callback);
    static void parse3DSResponse(const std::optional<Bytes>& body, const Payment3DCallback& callback);
    static void handleQRCode(const std::optional<std::string>& code, const QRCodeCallback& callback);
};

}  // namespace obrix
