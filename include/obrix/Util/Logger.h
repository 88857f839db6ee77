#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace obrix {

// The levels the framework logs at; a sink receives them as plain numbers.
namespace LogLevel {
inline constexpr std::int32_t GatewayError = 5;    // the gateway client's error lines
inline constexpr std::int32_t GatewayRequest = 3;  // each gateway request's first line, the card submission's address
inline constexpr std::int32_t General = 2;         // every other line
}  // namespace LogLevel

// The framework's one log. Lines go to the sink the host installs, and nowhere by default.
// No line may carry card data, an HMAC, a key identifier, a merchant request, a gateway body or page text.
class Logger {
public:
    using Sink = std::function<void(std::int32_t level, const std::string& message)>;

    // Installs the sink behind printLog; an empty function removes it. Safe from any thread. Once it
    // returns, the sink it replaced is running on no other thread and is never called again, so what
    // that sink captured may be freed. Called from inside a sink, it waits for every call but its own.
    static void setSink(Sink sink);

    // The merchant's switch: logs the value and keeps no state.
    static void setDebuggable(bool debuggable);

    // Logs "[tag] message".
    static void printLog(std::int32_t level, const std::string& message, const std::string& tag);
    static void printLog(std::int32_t level, const std::string& message);
};

}  // namespace obrix
