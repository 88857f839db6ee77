/*
 * Declares a button that adds a title, a title colour and an image per control state to the flags
 * and event sending of a control. The states are bits, and the combination that state() builds
 * from the flags is the key for the lookups.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/Control.h"
#include "Platform/UI/Image.h"

namespace obrix::platform {

enum ButtonType : std::int32_t {
    ButtonTypeCustom = 0,
    ButtonTypeSystem = 1,
};

using ControlState = std::uint64_t;
inline constexpr ControlState ControlStateNormal = 0;
// These bits combine by OR, and normal is the absence of them: a disabled, selected button is in
// state 2 | 4 = 6.
inline constexpr ControlState ControlStateHighlighted = 1ULL << 0;
inline constexpr ControlState ControlStateDisabled = 1ULL << 1;
inline constexpr ControlState ControlStateSelected = 1ULL << 2;

// A control with a title and an image per control state (the normal one stands in for the others).
class Button : public Control {
public:
    Button();
    explicit Button(Rect frame);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }
    std::optional<std::string> titleForState(ControlState state) const;
    void setTitle(std::optional<std::string> title, ControlState state);
    std::shared_ptr<Color> titleColorForState(ControlState state) const;
    void setTitleColor(std::shared_ptr<Color> color, ControlState state);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state);
    // The title of the current state.
    std::optional<std::string> currentTitle() const;
    ControlState state() const;

    std::string dumpDetails() const override;
    void draw(Canvas& canvas) const override;

private:
    ButtonType type_ = ButtonTypeCustom;
    // A key with an empty value differs from a missing key: the first gives no title, the second
    // gives the normal title.
    std::map<ControlState, std::optional<std::string>> titles_;
    std::map<ControlState, std::shared_ptr<Color>> titleColors_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
};

}  // namespace obrix::platform
