#pragma once

#include <string>

// The shop's own words for a payment's failure, at a path the framework also has inside.
namespace shop {

inline std::string customerMessage(const std::string& responseCode) {
    return responseCode == "2100-69006" ? "the payment was cancelled" : "the payment did not go through";
}

}  // namespace shop
