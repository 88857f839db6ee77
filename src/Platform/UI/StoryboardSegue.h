#pragma once

#include <functional>
#include <memory>
#include <string>

#include <obrix/Platform/Foundation/Object.h>
#include <obrix/Platform/UI/ViewController.h>

namespace obrix::platform {

// One run of a scene's segue: identifier, source, destination and how it moves there.
class StoryboardSegue : public Object {
public:
    using Performer = std::function<void(const std::shared_ptr<StoryboardSegue>& segue)>;

    StoryboardSegue(std::string identifier, SegueKind kind, const std::shared_ptr<ViewController>& source,
                    std::shared_ptr<ViewController> destination, Performer performer = nullptr);

    const std::string& identifier() const { return identifier_; }
    SegueKind kind() const { return kind_; }
    std::shared_ptr<ViewController> sourceViewController() const { return source_.lock(); }
    std::shared_ptr<ViewController> destinationViewController() const { return destination_; }

    // Moves to the destination by the segue's kind (embed and unwind segues are run by their source).
    virtual void perform();

private:
    std::string identifier_;
    SegueKind kind_;
    std::weak_ptr<ViewController> source_;
    std::shared_ptr<ViewController> destination_;
    Performer performer_;
};

}  // namespace obrix::platform
