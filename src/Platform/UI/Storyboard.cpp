/*
 * Keeps a process-wide table of scene factories by storyboard name and builds view controllers
 * from it. Scenes are registered first; a Storyboard object then holds just a name and a bundle
 * and looks its scenes up at each instantiation, so a later registration also reaches existing
 * objects. Instantiating runs the factory and marks the resulting controller tree with its
 * storyboard.
 */
#include "Platform/UI/Storyboard.h"

#include <map>
#include <mutex>
#include <vector>

#include <obrix/Platform/UI/Application.h>
#include <obrix/Platform/UI/ViewController.h>

#include "Platform/Foundation/Bundle.h"

namespace obrix::platform {

namespace {

// The mutex guards both maps: scenes goes from storyboard name to identifier to factory, initial
// from storyboard name to identifier.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, Storyboard::SceneFactory>> scenes;
    std::map<std::string, std::string> initial;
};

Registry& registry() {
    // Built on first use, so scenes can be registered during static initialisation in other
    // translation units.
    static Registry instance;
    return instance;
}

}  // namespace

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
    auto folder = bundle ? bundle : Application::sharedApplication()->mainBundle();
    if (!folder || !folder->pathForResource(name, "storyboard")) return nullptr;
    return std::make_shared<Storyboard>(name, folder);
}

void Storyboard::registerScene(const std::string& storyboardName, const std::string& identifier, SceneFactory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.scenes[storyboardName][identifier] = std::move(factory);
}

void Storyboard::setInitialScene(const std::string& storyboardName, const std::string& identifier) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // The identifier is not checked here, so it may be set before its scene is registered. If the
    // scene is still absent at instantiation, the result is null.
    r.initial[storyboardName] = identifier;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
    SceneFactory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto storyboard = r.scenes.find(name_);
        if (storyboard == r.scenes.end()) return nullptr;
        auto scene = storyboard->second.find(identifier);
        if (scene == storyboard->second.end()) return nullptr;
        // The factory is copied so that it can run after the lock is released. It may itself
        // register or instantiate scenes, which would deadlock on this non-recursive mutex.
        factory = scene->second;
    }
    auto controller = factory ? factory(sharedAs<Storyboard>()) : nullptr;
    if (!controller) return nullptr;
    // A container scene (a navigation controller with its root) comes from the storyboard as a whole.
    std::vector<std::shared_ptr<ViewController>> scene{controller};
    while (!scene.empty()) {
        auto next = scene.back();
        scene.pop_back();
        // A controller that already has a storyboard, such as a child taken from another one,
        // keeps it.
        if (!next->storyboard()) next->setStoryboard(sharedAs<Storyboard>());
        for (const auto& child : next->childViewControllers()) scene.push_back(child);
    }
    return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    std::string identifier;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.initial.find(name_);
        if (it == r.initial.end()) return nullptr;
        // Copied out for the same reason: the call below locks the mutex again.
        identifier = it->second;
    }
    return instantiateViewControllerWithIdentifier(identifier);
}

}  // namespace obrix::platform
