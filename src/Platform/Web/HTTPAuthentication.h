#pragma once

#include <webkit2/webkit2.h>

namespace obrix::platform::web {

// The engine's "authenticate" (a 401 or 407 answer): the delegate decides; no credential is ever given, so
// the load goes on without one unless the delegate cancels it. The data is the view's engine.
gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data);

}  // namespace obrix::platform::web
