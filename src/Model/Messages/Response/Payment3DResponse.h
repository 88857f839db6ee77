/*
 * Pairs a flag with a variant that holds either bytes or shared 3-D Secure data, plus two optional
 * texts that NetworkHandler fills from the answer's header fields.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <obrix/Util/Bytes.h>

#include "Model/Service/ACSData.h"

namespace obrix {

// The answer to a card submission: the 3-D Secure data when acs is true, else the answer's own bytes.
class Payment3DResponse {
public:
    using Data = std::variant<Bytes, std::shared_ptr<ACSData>>;

    // The flag and the variant are stored without being compared, so the caller keeps them in
    // step. Reading the wrong alternative with std::get throws std::bad_variant_access.
    Payment3DResponse(bool acs, Data data, std::optional<std::string> hmac, std::optional<std::string> keyId)
        : acs_(acs), data_(std::move(data)), hmac_(std::move(hmac)), keyId_(std::move(keyId)) {}

    bool acs() const { return acs_; }
    void setAcs(bool value) { acs_ = value; }
    const Data& data() const { return data_; }
    void setData(Data value) { data_ = std::move(value); }
    const std::optional<std::string>& hmac() const { return hmac_; }
    void setHmac(std::optional<std::string> value) { hmac_ = std::move(value); }
    const std::optional<std::string>& keyId() const { return keyId_; }
    void setKeyId(std::optional<std::string> value) { keyId_ = std::move(value); }

private:
    bool acs_;
    Data data_;
    std::optional<std::string> hmac_;
    std::optional<std::string> keyId_;
};

}  // namespace obrix
