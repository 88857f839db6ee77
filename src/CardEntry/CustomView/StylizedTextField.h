#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/UI/Color.h>

#include "Platform/UI/TextField.h"
#include "Platform/UI/TextFieldDelegate.h"

namespace obrix {

// The base of every card entry field: a text field that is its own delegate, with the colour its owner
// gives invalid input and a callback for the moment its text becomes empty.
//
// Fields are made only as the storyboard makes them, through fromStoryboard(); the constructors are the
// storyboard's set-up of each class (base first), and the field becomes its own delegate once it is
// owned. Main queue only, like every text field.
class StylizedTextField : public platform::TextField, public platform::TextFieldDelegate {
public:
    using DeleteBackwardCallback = std::function<void(const std::shared_ptr<StylizedTextField>& field)>;

    // What the storyboard hands each class's set-up: the field's frame in the scene. Only
    // fromStoryboard makes one.
    class Coder {
    public:
        platform::Rect frame;

    private:
        friend class StylizedTextField;
        Coder() = default;
    };

    // A field of that class, set up as the storyboard does, placed at the frame.
    template <class Field>
    static std::shared_ptr<Field> fromStoryboard(platform::Rect frame = {}) {
        Coder coder;
        coder.frame = frame;
        auto field = std::make_shared<Field>(coder);
        field->setDelegate(field);
        return field;
    }

    explicit StylizedTextField(const Coder& coder);

    // Sets the text; when the field then holds the empty text (also after setting none), runs the
    // delete-backward callback with the field; then asks for a redraw.
    void setText(std::optional<std::string> text) override;

    const DeleteBackwardCallback& deleteBackwardCallback() const { return deleteBackwardCallback_; }
    void setDeleteBackwardCallback(DeleteBackwardCallback callback) { deleteBackwardCallback_ = std::move(callback); }
    // Red from creation. The field never applies it itself; owners colour failing input with it.
    virtual std::shared_ptr<platform::Color> invalidColor() const { return invalidColor_; }
    void setInvalidColor(std::shared_ptr<platform::Color> color) { invalidColor_ = std::move(color); }
    // Kept for the owner; nothing is drawn from it.
    const std::optional<std::string>& cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(std::optional<std::string> radius) { cornerRadius_ = std::move(radius); }

private:
    DeleteBackwardCallback deleteBackwardCallback_;
    std::shared_ptr<platform::Color> invalidColor_;
    std::optional<std::string> cornerRadius_;
};

}  // namespace obrix
