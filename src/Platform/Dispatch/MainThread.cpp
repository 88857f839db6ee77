/*
 * Reports an operation run off the main thread on standard error, then aborts the process.
 */
#include "Platform/Dispatch/MainThread.h"

#include <cstdio>
#include <cstdlib>

namespace obrix::platform {

void mainThreadCheckFailed(const char* operation) {
    std::fprintf(stderr, "Main thread only: %s ran on another thread\n", operation);
    std::fflush(stderr);
    std::abort();
}

}  // namespace obrix::platform
