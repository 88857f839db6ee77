#pragma once

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// What a size change of the screen hands to the controllers it concerns: the change itself is not animated
// here, so it only tells how long the platform takes for it.
class ViewControllerTransitionCoordinator : public Object {
public:
    explicit ViewControllerTransitionCoordinator(double duration = 0) : duration_(duration) {}
    double transitionDuration() const { return duration_; }

private:
    double duration_;
};

}  // namespace obrix::platform
