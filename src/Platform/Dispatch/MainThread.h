#pragma once

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::platform {

// Stops the process, naming the operation, when called off the main thread.
[[noreturn]] void mainThreadCheckFailed(const char* operation);

// The first statement of an operation that may run on the main thread only. Debug builds check it and stop
// the process with the operation's name when it runs elsewhere; other builds check nothing.
// (The caller's name comes from the compiler's builtin: the fuzz build's clang has no std::source_location.)
inline void requireMainThread(const char* operation = __builtin_FUNCTION()) {
#ifndef NDEBUG
    if (!MainQueue::isMainThread()) mainThreadCheckFailed(operation);
#else
    (void)operation;
#endif
}

}  // namespace obrix::platform
