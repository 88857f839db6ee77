#pragma once

// The shop's own headers, at paths the framework also has inside; this folder comes first on the shop's
// include path.
#include "Model/Error/ErrorCode.h"
#include "Util/Settings.h"
