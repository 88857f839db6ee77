/*
 * Writes a view tree as text, one line for each view, a parent before its subviews and each level
 * indented by two more spaces.
 */
#include <obrix/Platform/UI/ViewTreeDump.h>

#include <cstdio>

#include <obrix/Platform/UI/View.h>
#include <obrix/Platform/UI/ViewController.h>

namespace obrix::platform {

namespace {

void describe(const View& view, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += view.className();
    out += " frame=" + toString(view.frame());
    if (view.isHidden()) out += " hidden";
    if (view.alpha() != 1) {
        char alpha[32];
        std::snprintf(alpha, sizeof alpha, " alpha=%g", view.alpha());
        out += alpha;
    }
    out += view.dumpDetails();
    if (auto owner = view.owningViewController()) out += " controller=" + owner->className();
    out += '\n';
    for (const auto& subview : view.subviews()) describe(*subview, depth + 1, out);
}

}  // namespace

std::string viewTreeDescription(const std::shared_ptr<View>& root) {
    std::string out;
    if (!root) return out;
    // Pending layout is done first, so the printed frames are the settled ones; a null root has
    // already given an empty string.
    root->layoutIfNeeded();
    describe(*root, 0, out);
    return out;
}

}  // namespace obrix::platform
