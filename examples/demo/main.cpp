// A merchant application's smallest use of the framework: what it reports about this device and
// whether the gateway's host can be reached.
#include <cstdio>

#include <obrix/Obrix.h>

#include "Util/Util.h"

int main() {
    std::printf("device information: %s\n", obrix::Util::getDeviceInfo().c_str());
    const auto host = obrix::Settings::shared().effectiveProbeHost();
    std::printf("connectivity to %s: %s\n", host.c_str(), obrix::Util::isConnected() ? "reachable" : "unreachable");
    return 0;
}
