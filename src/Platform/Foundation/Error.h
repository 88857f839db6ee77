#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace obrix::platform {

// A failure a platform operation reports: a domain, a code a caller can test, a readable description and
// extra information. A plain value object.
class Error {
public:
    // The URL-loading domain and its codes of a load that was cancelled, and of one that timed out.
    static constexpr const char* URLErrorDomain = "URLErrorDomain";
    static constexpr std::int64_t URLErrorCancelled = -999;
    static constexpr std::int64_t URLErrorTimedOut = -1001;

    Error(std::string domain, std::int64_t code, std::string localizedDescription,
          nlohmann::ordered_json userInfo = nlohmann::ordered_json::object())
        : domain_(std::move(domain)),
          code_(code),
          localizedDescription_(std::move(localizedDescription)),
          userInfo_(std::move(userInfo)) {}

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const std::string& localizedDescription() const { return localizedDescription_; }
    const nlohmann::ordered_json& userInfo() const { return userInfo_; }

    // "Error Domain=D Code=C "description"", for log lines.
    std::string description() const {
        return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + localizedDescription_ + "\"";
    }

private:
    std::string domain_;
    std::int64_t code_;
    std::string localizedDescription_;
    nlohmann::ordered_json userInfo_;
};

}  // namespace obrix::platform
