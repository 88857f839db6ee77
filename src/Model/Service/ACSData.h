/*
 * Carries four optional texts, each readable and replaceable by itself. Payment3DResponse holds it
 * through a shared pointer, so a change made by one holder is seen by the others.
 */
#pragma once

#include <optional>
#include <string>

namespace obrix {

// What the 3-D Secure page needs from a card answer.
class ACSData {
public:
    // All four parameters have the same type, so their order is the only guard against a mix-up.
    // After acsUrl they follow the order of ACSRequest's constructor: pareq, termUrl, md.
    ACSData(std::optional<std::string> acsUrl, std::optional<std::string> pareq, std::optional<std::string> termUrl,
            std::optional<std::string> md)
        : acsUrl_(std::move(acsUrl)), pareq_(std::move(pareq)), termUrl_(std::move(termUrl)), md_(std::move(md)) {}

    const std::optional<std::string>& acsUrl() const { return acsUrl_; }
    void setAcsUrl(std::optional<std::string> value) { acsUrl_ = std::move(value); }
    const std::optional<std::string>& pareq() const { return pareq_; }
    void setPareq(std::optional<std::string> value) { pareq_ = std::move(value); }
    const std::optional<std::string>& termUrl() const { return termUrl_; }
    void setTermUrl(std::optional<std::string> value) { termUrl_ = std::move(value); }
    const std::optional<std::string>& md() const { return md_; }
    void setMd(std::optional<std::string> value) { md_ = std::move(value); }

private:
    std::optional<std::string> acsUrl_;
    std::optional<std::string> pareq_;
    std::optional<std::string> termUrl_;
    std::optional<std::string> md_;
};

}  // namespace obrix
