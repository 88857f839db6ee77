#pragma once

#include <source_location>

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::platform {

// Stops the process, naming the operation, when called off the main thread.
[[noreturn]] void mainThreadCheckFailed(const char* operation);

// The first statement of an operation that may run on the main thread only. Debug builds check it and stop
// the process with the operation's name when it runs elsewhere; other builds check nothing.
inline void requireMainThread(std::source_location operation = std::source_location::current()) {
#ifndef NDEBUG
    if (!MainQueue::isMainThread()) mainThreadCheckFailed(operation.function_name());
#else
    (void)operation;
#endif
}

}  // namespace obrix::platform
