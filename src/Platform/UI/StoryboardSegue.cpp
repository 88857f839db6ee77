/*
 * Carries out a segue by handing its destination to the source controller, or to the performer for
 * a custom one.
 */
#include "Platform/UI/StoryboardSegue.h"

namespace obrix::platform {

StoryboardSegue::StoryboardSegue(std::string identifier, SegueKind kind, const std::shared_ptr<ViewController>& source,
                                 std::shared_ptr<ViewController> destination, Performer performer)
    : identifier_(std::move(identifier)),
      kind_(kind),
      source_(source),
      destination_(std::move(destination)),
      performer_(std::move(performer)) {}

void StoryboardSegue::perform() {
    // The source is held weakly, so it may be gone by now, and then nothing happens. The lock
    // keeps it alive until the move has been made.
    auto source = source_.lock();
    if (!source || !destination_) return;
    switch (kind_) {
    case SegueKind::Show:
        source->showViewController(destination_, sharedAs<StoryboardSegue>());
        break;
    case SegueKind::Present:
        source->presentViewController(destination_, true, nullptr);
        break;
    case SegueKind::Custom:
        // A custom segue without a performer does nothing.
        if (performer_) performer_(sharedAs<StoryboardSegue>());
        break;
    case SegueKind::Embed:
    case SegueKind::Unwind:
        break;
    }
}

}  // namespace obrix::platform
