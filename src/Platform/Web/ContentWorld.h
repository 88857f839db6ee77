#pragma once

#include <memory>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// Where user scripts run and script message handlers are seen. The page world is the one the page's own
// scripts share; a named world shares the page's document but none of its script globals, so a handler added
// in it is reachable only from the user scripts of that world, never from the page.
class ContentWorld : public Object {
public:
    static std::shared_ptr<ContentWorld> pageWorld() { return std::make_shared<ContentWorld>(std::string()); }
    static std::shared_ptr<ContentWorld> worldWithName(std::string name) {
        return std::make_shared<ContentWorld>(std::move(name));
    }

    explicit ContentWorld(std::string name) : name_(std::move(name)) {}

    // Empty for the page world.
    const std::string& name() const { return name_; }
    bool isPageWorld() const { return name_.empty(); }

private:
    std::string name_;
};

}  // namespace obrix::platform
