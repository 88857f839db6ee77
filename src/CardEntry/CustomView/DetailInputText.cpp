/*
 * Runs each edit of a card detail field by hand: the new text is completed, split at the field's
 * length, judged by its head and only then written. The four virtual rules decide the outcome,
 * while the edit handler fixes their order and makes the delegate calls. Completion has to come
 * before the split, because it can lengthen the text.
 */
#include "CardEntry/CustomView/DetailInputText.h"

#include <algorithm>

#include "Platform/Foundation/Text.h"

namespace obrix {

DetailInputText::DetailInputText(const Coder& coder) : StylizedTextField(coder) {}

std::int32_t DetailInputText::expectedInputLength() const { return 2; }

bool DetailInputText::isInputValid(const std::string&, bool) const { return true; }

std::string DetailInputText::autocomplete(const std::string& text) const { return text; }

std::vector<std::string> DetailInputText::split(const std::string& text) const {
    const std::int64_t length = std::max<std::int32_t>(0, expectedInputLength());
    if (platform::utf16Length(text) <= length) return {text, std::string()};
    auto cut = platform::utf8Offset(text, length);
    // No offset means the cut falls inside a surrogate pair: with length 2, a digit followed by a
    // two-unit character is cut at 1.
    if (!cut) cut = platform::utf8Offset(text, length - 1);
    const std::size_t at = cut.value_or(0);
    return {text.substr(0, at), text.substr(at)};
}

bool DetailInputText::textFieldShouldChangeCharactersInRange(const std::shared_ptr<platform::TextField>&,
                                                             platform::Range range, const std::string& replacement) {
    auto self = sharedAs<DetailInputText>();
    const std::string old = text();
    const auto changed = platform::stringByReplacingCharactersInRange(old, range, platform::validUtf8(replacement));
    // A range outside the text (or inside a pair) is no edit at all.
    if (!changed) return false;

    // Emptying the field skips the rules, so no subclass can refuse it. Setting the empty text
    // also runs the delete-backward callback.
    if (changed->empty() && !old.empty()) {
        setText(std::string());
        if (auto delegate = cardInfoTextFieldDelegate()) delegate->textFieldDidEnterPartiallyValidInfo(self, std::string());
        return false;
    }

    const std::string completed = autocomplete(*changed);
    // Units gained by completion, needed for the caret: a month typed as "5" becomes "05", which
    // gives 1.
    const std::int64_t added = platform::utf16Length(completed) - platform::utf16Length(*changed);
    const auto parts = split(completed);
    const std::string head = parts.empty() ? std::string() : parts[0];
    const std::string rest = parts.size() > 1 ? parts[1] : std::string();

    if (isInputValid(head, true)) {
        setText(head);
        if (auto delegate = cardInfoTextFieldDelegate()) {
            if (isInputValid(head, false)) delegate->textFieldDidEnterValidInfo(self, head);
            else delegate->textFieldDidEnterPartiallyValidInfo(self, head);
        }
    }
    // Reported after the head, and also when the head was refused: "123" in a two-unit field gives
    // the head "12" and the overflow "3".
    if (!rest.empty())
        if (auto delegate = cardInfoTextFieldDelegate()) delegate->textFieldDidEnterOverflowInfo(self, rest);

    // A deletion leaves the caret where the deleted text began; anything typed, at a caret or over a
    // selection, puts the caret after it.
    const bool deletion = replacement.empty();
    // Typing at the end of a full field adds nothing there, so the caret keeps its place instead
    // of moving past the text.
    const bool stay = (deletion && platform::utf16Length(head) < platform::utf16Length(old)) ||
                      range.location == expectedInputLength();
    // For "5" completed to "05" at location 0 the offset is 1 + 1, so the caret lands at 2, behind
    // both digits.
    const std::int64_t offset = stay ? 0 : added + 1;
    const auto place = positionFromPosition(beginningOfDocument(), range.location + offset);
    setSelectedTextRange(textRangeFromPosition(place, place));
    return false;
}

}  // namespace obrix
