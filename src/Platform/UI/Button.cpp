/*
 * Keeps a button's titles, title colours and images in maps keyed by control state and reads them
 * through one lookup that falls back to the normal state. The current state is computed on demand
 * from the control's flags, so currentTitle and dumpDetails follow a flag change without an update
 * call.
 */
#include "Platform/UI/Button.h"

#include "Platform/UI/Label.h"

namespace obrix::platform {

namespace {
// The state must match as a whole combination: highlighted and selected together give 1 | 4 = 5,
// and an entry stored for 4 is passed over for the normal one. An entry holding an empty value
// still counts as found and hides the normal value.
template <class Map>
typename Map::mapped_type forState(const Map& values, ControlState state) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
    return {};
}
}  // namespace

Button::Button() = default;

Button::Button(Rect frame) : Control(frame) {}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    auto button = std::make_shared<Button>();
    button->type_ = type;
    return button;
}

std::optional<std::string> Button::titleForState(ControlState state) const { return forState(titles_, state); }

void Button::setTitle(std::optional<std::string> title, ControlState state) { titles_[state] = std::move(title); }

std::shared_ptr<Color> Button::titleColorForState(ControlState state) const { return forState(titleColors_, state); }

void Button::setTitleColor(std::shared_ptr<Color> color, ControlState state) { titleColors_[state] = std::move(color); }

std::shared_ptr<Image> Button::imageForState(ControlState state) const { return forState(images_, state); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) { images_[state] = std::move(image); }

ControlState Button::state() const {
    ControlState s = ControlStateNormal;
    if (isHighlighted()) s |= ControlStateHighlighted;
    if (!isEnabled()) s |= ControlStateDisabled;
    if (isSelected()) s |= ControlStateSelected;
    return s;
}

std::optional<std::string> Button::currentTitle() const { return titleForState(state()); }

std::string Button::dumpDetails() const {
    std::string details = dumpText("title", currentTitle());
    if (auto image = imageForState(state())) details += " image=\"" + image->name() + "\"";
    return details + Control::dumpDetails();
}

}  // namespace obrix::platform
