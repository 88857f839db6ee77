/*
 * Edits a line of text through its selection and shares one keyboard state among all fields. Input
 * such as typeText first makes the field first responder, then goes through propose, which asks
 * the delegate, to replaceRange, which changes the text, moves the caret and sends the
 * editing-changed event. text_ and length_ change together, because every range check relies on
 * length_ counting the UTF-16 units of text_. Gaining and losing focus update the shared keyboard,
 * place or remove the accessory view and post the show and hide notifications.
 */
#include "Platform/UI/TextField.h"

#include <glib.h>

#include <obrix/Platform/UI/Window.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Text.h"

namespace obrix::platform {

bool TextFieldDelegate::textFieldShouldBeginEditing(const std::shared_ptr<TextField>&) { return true; }

bool TextFieldDelegate::textFieldShouldReturn(const std::shared_ptr<TextField>&) { return true; }

bool TextFieldDelegate::textFieldShouldChangeCharactersInRange(const std::shared_ptr<TextField>&, Range,
                                                               const std::string&) {
    return true;
}

namespace {

constexpr double kKeyboardHeight = 216;
constexpr double kKeyboardAnimationDuration = 0.25;

// The one on-screen keyboard: the field it serves and the accessory view it shows. Main queue only.
struct Keyboard {
    bool up = false;
    std::weak_ptr<TextField> owner;
    std::weak_ptr<View> accessory;
    Rect frame;
    // Set while focus moves from one responder to another, so the old field keeps the keyboard up.
    bool focusMoving = false;
    // The field edits in a desktop window: typed on a physical keyboard, nothing slides up.
    bool physical = false;
};

Keyboard& keyboard() {
    static Keyboard state;
    return state;
}

// Up only while its field still edits; a field that went away with its window took it down.
bool keyboardIsUp() {
    auto& k = keyboard();
    if (!k.up) return false;
    auto owner = k.owner.lock();
    if (owner && owner->isFirstResponder()) return true;
    // The flag is cleared here without a hide notification; the next field to begin editing then
    // finds the keyboard down and posts a show.
    k.up = false;
    return false;
}

nlohmann::ordered_json keyboardInfo(const Rect& frame) {
    nlohmann::ordered_json info;
    // Each inner pair starts with a string, so the JSON library builds an object from this list,
    // not an array.
    info[KeyboardFrameEndUserInfoKey] = {
        {"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}};
    info[KeyboardAnimationDurationUserInfoKey] = kKeyboardAnimationDuration;
    return info;
}

void removeAccessory() {
    auto& k = keyboard();
    if (auto accessory = k.accessory.lock()) accessory->removeFromSuperview();
    k.accessory.reset();
}

// Lays the field's accessory at the top of the keyboard, over everything else in its window, and
// gives back the keyboard's frame.
Rect showKeyboardFor(TextField& field, Window& window, bool physical) {
    auto& k = keyboard();
    const auto& accessory = field.inputAccessoryView();
    // Takes down the accessory of the previous field; a view that both fields share stays where it
    // is.
    if (k.accessory.lock() != accessory) removeAccessory();
    const Rect bounds = window.bounds();
    const double keyboardHeight = physical ? 0 : kKeyboardHeight;
    double accessoryHeight = 0;
    if (accessory) {
        accessoryHeight = accessory->frame().height() > 0 ? accessory->frame().height()
                                                          : accessory->sizeThatFits(bounds.size).height;
        // In a 375 by 667 window a 44 point accessory lies at y = 667 - 216 - 44 = 407, and the
        // returned frame is 260 high from there. With a physical keyboard it lies at y = 623 and
        // the frame is 44 high.
        accessory->setFrame(Rect(0, bounds.height() - keyboardHeight - accessoryHeight, bounds.width(), accessoryHeight));
        window.addSubview(accessory);
        k.accessory = accessory;
    }
    const double height = keyboardHeight + accessoryHeight;
    return Rect(0, bounds.height() - height, bounds.width(), height);
}

}  // namespace

TextField::TextField() = default;

TextField::TextField(Rect frame) : Control(frame) {}

TextField::~TextField() = default;

void TextField::setText(std::optional<std::string> text) {
    if (!text) text_.clear();
    else if (isAsciiText(*text)) text_ = std::move(*text);
    else text_ = validUtf8(*text);
    length_ = utf16Length(text_);
    if (editing_) selection_ = TextRange(TextPosition(length_), TextPosition(length_));
    else selection_.reset();
}

std::shared_ptr<Font> TextField::font() const {
    if (font_) return font_;
    static const auto standard = Font::systemFontOfSize(17);
    return standard;
}

std::optional<TextPosition> TextField::positionFromPosition(const TextPosition& position, std::int64_t offset) const {
    const std::int64_t at = position.offset() + offset;
    // The end itself is a valid place: in a text of 5 units, 3 plus 2 gives 5, while 3 plus 3
    // gives nothing.
    if (at < 0 || at > length_) return std::nullopt;
    return TextPosition(at);
}

std::int64_t TextField::offsetFromPosition(const TextPosition& from, const TextPosition& to) const {
    return to.offset() - from.offset();
}

std::optional<TextRange> TextField::textRangeFromPosition(const std::optional<TextPosition>& from,
                                                          const std::optional<TextPosition>& to) const {
    if (!from || !to) return std::nullopt;
    return TextRange(*from, *to);
}

bool TextField::setSelectedTextRange(const std::optional<TextRange>& range) {
    if (!range) {
        selection_.reset();
        return true;
    }
    // Clearing is accepted at any time, but a range needs a field that is editing.
    if (!isEditing()) return false;
    const auto start = range->start().offset();
    const auto end = range->end().offset();
    if (start < 0 || end < start || end > length_) return false;
    // Valid text as long in units as in bytes is ASCII: no pair to split.
    const bool ascii = length_ == static_cast<std::int64_t>(text_.size());
    // One emoji outside the basic plane has 2 units in 4 bytes, so this check runs and offset 1,
    // inside the pair, is refused.
    if (!ascii && (!utf8Offset(text_, start) || !utf8Offset(text_, end))) return false;
    selection_ = range;
    return true;
}

std::optional<Range> TextField::selectedRange() const {
    if (!selection_) return std::nullopt;
    return Range{selection_->start().offset(), selection_->end().offset() - selection_->start().offset()};
}

bool TextField::beginEditingForInput() { return isEditing() || becomeFirstResponder(); }

bool TextField::typeText(const std::string& text) {
    if (text.empty() || !beginEditingForInput()) return false;
    const Range at = selection_ ? *selectedRange() : Range{length_, 0};
    // The text is repaired before it is proposed, so the delegate judges exactly what would be
    // inserted.
    return propose(at, validUtf8(text));
}

bool TextField::paste(const std::string& text) { return typeText(text); }

bool TextField::deleteBackward() {
    // Beginning to edit puts the caret at the end, so a first delete on an idle field proposes
    // removing its last character.
    if (!beginEditingForInput()) return false;
    if (selection_ && !selection_->isEmpty()) return propose(*selectedRange(), std::string());
    const std::int64_t caret = selection_ ? selection_->start().offset() : length_;
    if (caret <= 0) return false;
    // The whole character before the caret: two units for a surrogate pair.
    const auto byte = utf8Offset(text_, caret);
    if (!byte) return false;
    const gchar* start = text_.c_str();
    const gchar* previous = g_utf8_find_prev_char(start, start + *byte);
    if (!previous) return false;
    // For "a" and an emoji with the caret at 3, *byte is 5 and previous points at byte 1; those 4
    // bytes count as 2 units, so Range{1, 2} is proposed.
    const std::int64_t units = utf16Length(std::string_view(previous, static_cast<std::size_t>(start + *byte - previous)));
    return propose(Range{caret - units, units}, std::string());
}

bool TextField::selectRange(std::int64_t location, std::int64_t length) {
    if (length < 0 || !beginEditingForInput()) return false;
    return setSelectedTextRange(TextRange(TextPosition(location), TextPosition(location + length)));
}

bool TextField::pressReturn() {
    if (!isEditing()) return false;
    auto d = delegate();
    return d ? d->textFieldShouldReturn(sharedAs<TextField>()) : true;
}

bool TextField::propose(Range range, const std::string& replacement) {
    auto self = std::static_pointer_cast<TextField>(weak_from_this().lock());
    // A refusal still returns true, since the result says that an edit was proposed, not that it
    // was applied.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(self, range, replacement)) return true;
    replaceRange(range, replacement);
    return true;
}

void TextField::replaceRange(Range range, const std::string& replacement) {
    // The range is applied to the text as it stands now, which the delegate may have changed while
    // answering. If it yields no result, nothing changes and no event is sent.
    auto changed = stringByReplacingCharactersInRange(text_, range, replacement);
    if (!changed) return;
    text_ = std::move(*changed);
    length_ = utf16Length(text_);
    if (isEditing()) {
        // Typing "ab" over Range{1, 3} leaves the caret at 1 + 2 = 3.
        const std::int64_t caret = range.location + utf16Length(replacement);
        selection_ = TextRange(TextPosition(caret), TextPosition(caret));
    }
    // Sent last, so that handlers see the new text, length and caret.
    sendActionsForControlEvents(ControlEventEditingChanged);
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = sharedAs<TextField>();
    auto w = window();
    if (!self || !w) return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(self)) return false;
    auto& k = keyboard();
    // Must be read before focus moves: afterwards the old owner is no longer first responder,
    // keyboardIsUp would report false, and a second show notification would follow.
    const bool wasUp = keyboardIsUp();
    k.focusMoving = true;
    const bool became = View::becomeFirstResponder();
    k.focusMoving = false;
    if (!became) return false;
    editing_ = true;
    selection_ = TextRange(TextPosition(length_), TextPosition(length_));
    k.owner = self;
    k.physical = w->isOnDesktop();
    k.frame = showKeyboardFor(*this, *w, k.physical);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    editing_ = true;
    // Moving from one field to another finds wasUp set and posts nothing. Focus is checked again
    // because the did-begin actions may have moved it.
    if (!k.physical && !wasUp && isFirstResponder()) {
        k.up = true;
        NotificationCenter::defaultCenter()->postNotificationName(KeyboardWillShowNotification, nullptr,
                                                                  keyboardInfo(k.frame));
    }
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        editing_ = false;
        return View::resignFirstResponder();
    }
    // Keeps the field alive while the handlers below run, even if one of them drops the last other
    // reference.
    auto keep = sharedAs<TextField>();
    View::resignFirstResponder();
    // Editing state is cleared before the did-end actions, so handlers find a field that no longer
    // edits and has no selection.
    editing_ = false;
    selection_.reset();
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    auto& k = keyboard();
    // No show was posted for a physical keyboard, so only the accessory goes, with no hide
    // notification.
    if (!k.focusMoving && k.physical && !k.up && k.owner.lock().get() == this) removeAccessory();
    // The owner is compared because a did-end handler may already have given the keyboard to
    // another field, which must keep it.
    if (!k.focusMoving && k.up && k.owner.lock().get() == this) {
        k.up = false;
        removeAccessory();
        NotificationCenter::defaultCenter()->postNotificationName(KeyboardWillHideNotification, nullptr,
                                                                  keyboardInfo(k.frame));
    }
    return true;
}

void TextField::didMoveToWindow() {
    // A field whose window went away while it edited no longer edits.
    if (editing_ && !isFirstResponder()) {
        editing_ = false;
        selection_.reset();
    }
}

bool TextField::handleTap(Point) {
    if (isEnabled()) becomeFirstResponder();
    // A disabled field also reports the tap as handled, though it does not begin editing.
    return true;
}

std::string TextField::dumpDetails() const {
    std::string details = Control::dumpDetails();
    details += dumpText("text", text_);
    if (text_.empty()) details += dumpText("placeholder", placeholder_);
    details += " textColor=" + textColor()->description();
    if (selection_) {
        // An empty selection at 3 prints as caret=3, and one from 1 to 3 as selection=1..3.
        if (selection_->isEmpty()) details += " caret=" + std::to_string(selection_->start().offset());
        else
            details += " selection=" + std::to_string(selection_->start().offset()) + ".." +
                       std::to_string(selection_->end().offset());
    }
    if (isEditing()) details += " editing";
    return details;
}

}  // namespace obrix::platform
