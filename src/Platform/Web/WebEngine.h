#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Error.h"

namespace obrix::platform::web {

// Initialises the toolkit once; false, with one log line, when there is no display.
bool toolkitReady();

// The platform error for an engine error: a cancelled load is the URL-loading domain's -999.
Error errorFrom(const GError* error);

// Whether the certificate, which the system store did not accept for the errors given, chains to the extra
// trusted authorities and is otherwise sound (in date, for the host).
bool trustedByAdditionalAuthorities(GTlsCertificate* certificate, GTlsCertificateFlags errors,
                                    const std::string& host, guint16 port);

// A script value as JSON: nothing for undefined, or for a value JSON cannot hold.
std::optional<nlohmann::ordered_json> jsonFromScriptValue(JSCValue* value);

// The number of certificates in the chain from the leaf up.
std::size_t chainLength(GTlsCertificate* certificate);

}  // namespace obrix::platform::web
