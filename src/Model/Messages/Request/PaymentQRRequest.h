#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix {

// The QR payload request: "ss", the "msg" object and "clientInfo".
class PaymentQRRequest {
public:
    // Keeps its own copy of msg's members; an absent or non-object msg gives an empty object.
    PaymentQRRequest(std::optional<std::string> ss, const std::optional<nlohmann::ordered_json>& msg,
                     std::optional<std::string> clientInfo);

    nlohmann::ordered_json dictionary() const;

    const std::optional<std::string>& ss() const { return ss_; }
    void setSs(std::optional<std::string> value) { ss_ = std::move(value); }
    const nlohmann::ordered_json& msg() const { return msg_; }
    nlohmann::ordered_json& msg() { return msg_; }
    void setMsg(nlohmann::ordered_json value) { msg_ = std::move(value); }
    const std::optional<std::string>& clientInfo() const { return clientInfo_; }
    void setClientInfo(std::optional<std::string> value) { clientInfo_ = std::move(value); }

private:
    std::optional<std::string> ss_;
    nlohmann::ordered_json msg_;
    std::optional<std::string> clientInfo_;
};

}  // namespace obrix
