#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

class Bundle;
class ViewController;

// A set of scenes known by identifier. The scenes are built in code: each is a factory, registered under the
// storyboard's name, that makes its view controller with the scene's view loader, outlets and segues. A
// storyboard is found in a bundle that holds the resource "<name>.storyboard" (its content is not read).
class Storyboard : public Object {
public:
    using SceneFactory = std::function<std::shared_ptr<ViewController>(const std::shared_ptr<Storyboard>& storyboard)>;

    Storyboard(std::string name, std::shared_ptr<Bundle> bundle) : name_(std::move(name)), bundle_(std::move(bundle)) {}

    // Nothing when the bundle (the application's main bundle when null) holds no such storyboard.
    static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name, const std::shared_ptr<Bundle>& bundle);

    // Registers (or replaces) a scene of every storyboard of that name. Safe from any thread.
    static void registerScene(const std::string& storyboardName, const std::string& identifier, SceneFactory factory);
    static void setInitialScene(const std::string& storyboardName, const std::string& identifier);

    // A new controller of the scene, or nothing for an identifier the storyboard does not have.
    std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);
    std::shared_ptr<ViewController> instantiateInitialViewController();

    const std::string& name() const { return name_; }
    const std::shared_ptr<Bundle>& bundle() const { return bundle_; }

private:
    std::string name_;
    std::shared_ptr<Bundle> bundle_;
};

}  // namespace obrix::platform
