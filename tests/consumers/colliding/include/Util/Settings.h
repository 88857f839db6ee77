#pragma once

#include <string>

// The shop's own settings, at a path the framework also has inside.
namespace shop {

struct Settings {
    std::string merchantTxnRef = "CONSUMER-OWN-1";
};

}  // namespace shop
