/*
 * Loads the storyboard once into the caller's slot and hands back that copy afterwards, so the
 * lookup matters only on the call that fills the slot; scene registration runs first on every
 * call.
 */
#include "Checkout/MainStoryboard.h"

#include "Controllers/ObrixMainScenes.h"
#include "Platform/UI/Storyboard.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

std::shared_ptr<platform::Storyboard> MainStoryboard::load(std::shared_ptr<platform::Storyboard>& stored,
                                                           Lookup lookup) {
    registerObrixMainScenes();
    if (!stored) {
        auto bundle = lookup == Lookup::ByIdentifier ? frameworkBundleByIdentifier() : frameworkClassBundle();
        if (bundle) stored = platform::Storyboard::storyboardWithName("ObrixMain", bundle);
    }
    return stored;
}

}  // namespace obrix
