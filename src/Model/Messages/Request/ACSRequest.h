/*
 * Holds three texts, each of which may be absent, and builds a JSON object from them on demand.
 * The getters return references into the object, so a later setter call changes what such a
 * reference shows.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix {

// The three form fields of a 3-D Secure request.
class ACSRequest {
public:
    ACSRequest(std::optional<std::string> paReq, std::optional<std::string> termUrl, std::optional<std::string> md)
        : PaReq_(std::move(paReq)), TermUrl_(std::move(termUrl)), MD_(std::move(md)) {}

    // Makes a new object on each call, so setters called afterwards do not reach one already
    // returned.
    nlohmann::ordered_json dictionary() const;

    const std::optional<std::string>& PaReq() const { return PaReq_; }
    void setPaReq(std::optional<std::string> value) { PaReq_ = std::move(value); }
    const std::optional<std::string>& TermUrl() const { return TermUrl_; }
    void setTermUrl(std::optional<std::string> value) { TermUrl_ = std::move(value); }
    const std::optional<std::string>& MD() const { return MD_; }
    void setMD(std::optional<std::string> value) { MD_ = std::move(value); }

private:
    std::optional<std::string> PaReq_;
    std::optional<std::string> TermUrl_;
    std::optional<std::string> MD_;
};

}  // namespace obrix
