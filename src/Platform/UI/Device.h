#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

enum DeviceOrientation : std::int32_t {
    DeviceOrientationUnknown = 0,
    DeviceOrientationPortrait = 1,
    DeviceOrientationPortraitUpsideDown = 2,
    DeviceOrientationLandscapeLeft = 3,
    DeviceOrientationLandscapeRight = 4,
    DeviceOrientationFaceUp = 5,
    DeviceOrientationFaceDown = 6,
};

inline bool DeviceOrientationIsLandscape(DeviceOrientation o) {
    return o == DeviceOrientationLandscapeLeft || o == DeviceOrientationLandscapeRight;
}
inline bool DeviceOrientationIsPortrait(DeviceOrientation o) {
    return o == DeviceOrientationPortrait || o == DeviceOrientationPortraitUpsideDown;
}

// Posted by the device (as sender) to the default notification centre when its orientation changes.
inline const std::string DeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

// This machine as the platform's device: its orientation (portrait until set), model and system.
class Device : public Object {
public:
    static std::shared_ptr<Device> currentDevice();

    DeviceOrientation orientation() const { return orientation_; }
    // Set by a host or a test from any thread. The value changes at once; a change posts
    // DeviceOrientationDidChangeNotification on the main thread (before returning when called there, else
    // soon on the main queue).
    void setOrientation(DeviceOrientation orientation);

    // The hardware's product name, else the machine architecture.
    std::string model() const;
    std::string systemName() const { return "Linux"; }
    // The operating system's release (VERSION_ID of os-release).
    std::string systemVersion() const;

private:
    std::atomic<DeviceOrientation> orientation_{DeviceOrientationPortrait};
};

}  // namespace obrix::platform
