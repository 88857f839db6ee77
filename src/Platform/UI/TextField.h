#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Range.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/TextFieldDelegate.h"

namespace obrix::platform {

// Posted (sender: none) when editing begins with no keyboard up, and when editing ends without
// moving to another text field. The user info holds the keyboard's frame in window coordinates
// (input accessory included) as {"x", "y", "width", "height"} and the animation's duration in seconds.
inline const std::string KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline const std::string KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline const std::string KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline const std::string KeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDurationUserInfoKey";

enum KeyboardType : std::int32_t {
    KeyboardTypeDefault = 0,
    KeyboardTypeASCIICapable = 1,
    KeyboardTypeNumbersAndPunctuation = 2,
    KeyboardTypeURL = 3,
    KeyboardTypeNumberPad = 4,
    KeyboardTypePhonePad = 5,
    KeyboardTypeNamePhonePad = 6,
    KeyboardTypeEmailAddress = 7,
    KeyboardTypeDecimalPad = 8,
};

// A place in a field's text: an offset in UTF-16 units from its beginning.
class TextPosition {
public:
    explicit TextPosition(std::int64_t offset) : offset_(offset) {}
    std::int64_t offset() const { return offset_; }
    bool operator==(const TextPosition&) const = default;

private:
    std::int64_t offset_;
};

// A stretch between two places; an empty one is a caret.
class TextRange {
public:
    TextRange(TextPosition start, TextPosition end) : start_(start), end_(end) {}
    const TextPosition& start() const { return start_; }
    const TextPosition& end() const { return end_; }
    bool isEmpty() const { return start_ == end_; }
    bool operator==(const TextRange&) const = default;

private:
    TextPosition start_;
    TextPosition end_;
};

// An editable line of text. The text is kept as valid UTF-8 (bad bytes become U+FFFD); positions,
// ranges and lengths count its UTF-16 units. The selection is a caret, a range or none, and exists
// only while the field is editing (is its window's first responder). A selection or an edit that
// would split a surrogate pair, or lies outside the text, is refused.
//
// A payer edits only through typeText, deleteBackward, paste and selectRange (a tap begins editing):
// each edit is first proposed to the delegate, and applied by the field only when the delegate
// agrees; the caret then goes after the inserted text. Main queue only.
class TextField : public Control {
public:
    TextField();
    explicit TextField(Rect frame);
    ~TextField() override;

    // The text; the empty text when none was set.
    const std::string& text() const { return text_; }
    // Setting the text puts the caret at its end while editing.
    virtual void setText(std::optional<std::string> text);
    std::int64_t textLength() const { return length_; }

    // Black unless set.
    std::shared_ptr<Color> textColor() const { return textColor_ ? textColor_ : Color::blackColor(); }
    void setTextColor(std::shared_ptr<Color> color) { textColor_ = std::move(color); }
    // The system font of 17 points unless set.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> font) { font_ = std::move(font); }
    TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder) { placeholder_ = std::move(placeholder); }
    // Shown above the keyboard while this field edits.
    const std::shared_ptr<View>& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }
    // Held weakly.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

    // Whether the field is its window's first responder.
    bool isEditing() const { return editing_; }

    // Positions and the selection.
    TextPosition beginningOfDocument() const { return TextPosition(0); }
    TextPosition endOfDocument() const { return TextPosition(length_); }
    // The place offset units from the position; nothing when it lies outside the text.
    std::optional<TextPosition> positionFromPosition(const TextPosition& position, std::int64_t offset) const;
    std::int64_t offsetFromPosition(const TextPosition& from, const TextPosition& to) const;
    // Nothing when either end is absent.
    std::optional<TextRange> textRangeFromPosition(const std::optional<TextPosition>& from,
                                                   const std::optional<TextPosition>& to) const;
    const std::optional<TextRange>& selectedTextRange() const { return selection_; }
    // Absent clears the selection; a range outside the text or inside a pair, or any range while the
    // field is not editing, is refused and changes nothing. Returns whether it was applied.
    bool setSelectedTextRange(const std::optional<TextRange>& range);
    // The selection as a range of units, if any.
    std::optional<Range> selectedRange() const;

    // The payer's editing. Each first begins editing (as a tap on the field would) and returns whether
    // an edit was proposed; the delegate decides whether it is applied.
    // Types the text at the selection, or at the end of the text when there is none.
    bool typeText(const std::string& text);
    // Deletes the selected range, or the character before the caret; at the start nothing is proposed.
    bool deleteBackward();
    // Pastes the text over the selection (at the end when there is none); an empty text pastes nothing.
    bool paste(const std::string& text);
    // Selects units [location, location + length); refused (false) outside the text or inside a pair.
    bool selectRange(std::int64_t location, std::int64_t length);
    // The place between two characters nearest to the point (in the field's bounds), where a pointer
    // puts the caret; as the text is drawn.
    std::int64_t offsetAtPoint(Point point) const;
    // The return key: asks the delegate; returns its answer.
    bool pressReturn();

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    // Asks the delegate first; the caret goes to the end of the text. With no keyboard up, the keyboard
    // shows (its notification, then the input accessory view on screen). A desktop window has a physical
    // keyboard: nothing is posted and the accessory view lies at the window's bottom.
    bool becomeFirstResponder() override;
    // Ends editing: the selection goes; unless another text field takes over, the keyboard hides.
    bool resignFirstResponder() override;
    // A tap begins editing.
    bool handleTap(Point pointInWindow) override;
    // " text=... placeholder=... textColor=... caret=N" (or "selection=a..b"), " editing".
    std::string dumpDetails() const override;
    // The text, or the placeholder in grey when there is none, inset from the edges; while editing, a
    // caret after the text.
    void draw(Canvas& canvas) const override;

protected:
    // Applies a proposed edit that the delegate agreed to.
    void replaceRange(Range range, const std::string& replacement);
    void didMoveToWindow() override;

private:
    bool propose(Range range, const std::string& replacement);
    bool beginEditingForInput();

    std::string text_;
    std::int64_t length_ = 0;
    bool editing_ = false;
    std::optional<TextRange> selection_;
    std::shared_ptr<Color> textColor_;
    std::shared_ptr<Font> font_;
    TextAlignment textAlignment_ = TextAlignmentNatural;
    KeyboardType keyboardType_ = KeyboardTypeDefault;
    std::optional<std::string> placeholder_;
    std::shared_ptr<View> inputAccessoryView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace obrix::platform
