#pragma once

#include <memory>

namespace obrix {

namespace platform {
class Storyboard;
}

// The storyboard "ObrixMain" of one entry object: loaded by whichever of the chooser and the page roads needs it
// first, then reused for the entry object's life. Main thread only.
class MainStoryboard {
public:
    // Where the framework's bundle is looked for: the chooser goes by the framework's bundle identifier, the
    // page roads by the bundle of the framework's classes.
    enum class Lookup { ByIdentifier, ByClasses };

    // The stored storyboard; loaded into stored first when that is empty (and left empty without a bundle).
    static std::shared_ptr<platform::Storyboard> load(std::shared_ptr<platform::Storyboard>& stored, Lookup lookup);
};

}  // namespace obrix
