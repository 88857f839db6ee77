#pragma once

namespace obrix {

// Registers the scenes of the framework's storyboard "ObrixMain" (once; safe from any thread).
void registerObrixMainScenes();

}  // namespace obrix
