#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Net/URLSessionDelegate.h"

namespace obrix::platform {

// One request as the transport sends it, always as a POST.
struct HTTPRequest {
    std::string url;
    // In sending order; an empty or blank value is sent as an empty field.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    // Seconds without any bytes moving before the request ends as timed out.
    double timeoutInterval = 70;
};

// What a transfer needs beside its request.
struct HTTPTransferOptions {
    // Certificate authorities (PEM) trusted in addition to the system's.
    std::optional<std::string> caFile;
    // An answer body larger than this is dropped and the transfer stopped.
    std::size_t maximumBodyBytes = 0;
    // Header fields of the answer to keep, named in any letter case.
    std::vector<std::string> keptFields;
};

// What one finished transfer gave, read before its handle is released.
struct HTTPResponse {
    // Transport failure: set, with a human-readable description.
    bool failed = false;
    bool timedOut = false;
    std::string errorDescription;
    // The answer's body; absent when the transfer produced no body object at all.
    std::optional<std::vector<std::uint8_t>> body;
    // The body outgrew the bound and was dropped: the status is read, the body is empty.
    bool bodyTooLarge = false;
    long statusCode = 0;
    // One value for each of keptFields, in order: the final answer's first field of that name, if any.
    std::vector<std::optional<std::string>> keptFields;
};

// HTTPS through the HTTP library: every transfer has its own worker, handle and connection, and shares
// no cookies, cache, stored credentials or TLS sessions with any other; the connection is closed when the
// transfer ends. Only the trust store (TrustStore) is shared. Redirects are followed over HTTPS only.
class HTTPSTransport {
public:
    using Completion = std::function<void(HTTPResponse)>;

    // Sets up the HTTP library for the process, once; send does it too. Called early, it stays off the workers.
    static void initialise();

    // Sends the request on a new worker and returns at once. The delegate answers the challenges of the
    // transfer's connections on that worker, and the completion runs there once, after the transfer's
    // handle, connection and delegate reference are released.
    static void send(HTTPRequest request, HTTPTransferOptions options, std::shared_ptr<URLSessionDelegate> delegate,
                     Completion completion);

    // A field value as HTTP reads it: without the blanks around it.
    static std::string trimmedFieldValue(const std::string& value);
    // False for a value that would end its header line early or split it.
    static bool isSendableFieldValue(const std::string& value);
};

}  // namespace obrix::platform
