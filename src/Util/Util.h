#pragma once

#include <string>

namespace obrix {

class Util {
public:
    // "manufacturer:apple,model:…,apiLevel:nil,osVersion:…,sdkVersion:…,merchantAppVersion:…", made anew each call.
    static std::string getDeviceInfo();

    // Asks the network connectivity monitor whether the probe host is reachable. Blocks the caller until
    // the monitor's first report, at most for the connectivity bound setting; false when the bound runs out.
    static bool isConnected();

    // Base64 of SHA-256 over the message followed by the key; "" when the joined text is not UTF-8.
    static std::string hashShash256(const std::string& message, const std::string& secretKey);

    // The parts of the device information, for tests and the demo.
    static std::string deviceModel();
    static std::string osVersion();
};

}  // namespace obrix
