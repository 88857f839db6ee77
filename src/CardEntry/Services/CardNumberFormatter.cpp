#include "CardEntry/Services/CardNumberFormatter.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include <glib.h>

#include "CardEntry/Model/UnknownCard.h"
#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {

// Calls piece(text) for each non-empty capture group of the first match, in order. Invalid UTF-8 is
// repaired first (each bad byte a U+FFFD), so the pieces are always valid text.
template <typename Piece>
void forEachPiece(const std::string& text, const CardNumberRegex& regex, Piece&& piece) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        regex.forEachGroup(text, piece);
        return;
    }
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    regex.forEachGroup(std::string_view(repaired), piece);
    g_free(repaired);
}

// Calls segment(piece) for each piece of the text between separators (the whole text when the
// separator is empty).
template <typename Segment>
void forEachSegment(std::string_view text, std::string_view separator, Segment&& segment) {
    if (separator.empty()) {
        segment(text);
        return;
    }
    if (separator.size() == 1) {
        const char mark = separator[0];
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != mark) continue;
            segment(text.substr(from, i - from));
            from = i + 1;
        }
        segment(text.substr(from));
        return;
    }
    std::size_t from = 0;
    for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        segment(text.substr(from, at - from));
        from = at + separator.size();
    }
    segment(text.substr(from));
}

std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

CardNumberFormatter::CardNumberFormatter(std::string separator, std::shared_ptr<CardType> card)
    : currCardType_(std::move(card)), separator_(std::move(separator)) {}

CardNumberFormatter::CardNumberFormatter(std::string separator, std::shared_ptr<CardTypeRegister> cardTypeRegister)
    : cardTypeRegister_(std::move(cardTypeRegister)), separator_(std::move(separator)) {}

CardNumberFormatter::CardNumberFormatter(std::string separator) : separator_(std::move(separator)) {}

std::string CardNumberFormatter::unformat(const std::string& text) const {
    std::string result;
    if (separator_.size() == 1) {
        // The usual one-character separator: copy every other byte.
        result.resize(text.size());
        std::size_t n = 0;
        for (char c : text)
            if (c != separator_[0]) result[n++] = c;
        result.resize(n);
        return result;
    }
    result.reserve(text.size());
    forEachSegment(text, separator_, [&](std::string_view segment) { result += segment; });
    return result;
}

std::string CardNumberFormatter::format(const std::string& text) {
    if (cardTypeRegister_) currCardType_ = cardTypeRegister_->CardTypeFind(text);
    else if (!currCardType_) currCardType_ = std::make_shared<UnknownCard>();
    std::string grouped;
    const auto& regex = regexFor(currCardType_->numberGrouping());
    if (!regex) return grouped;
    grouped.reserve(text.size() + 4 * separator_.size());
    const auto& grouping = currCardType_->numberGrouping();
    if (!text.empty() && platform::isAsciiDigitText(text) &&
        std::all_of(grouping.begin(), grouping.end(), [](std::int32_t g) { return g >= 1; })) {
        // Plain digits: the expression's first match starts at the first digit and fills each group
        // greedily in turn, so the groups can be cut directly.
        std::size_t at = 0;
        for (std::size_t i = 0; i < grouping.size() && at < text.size(); ++i) {
            const auto take = std::min<std::size_t>(static_cast<std::size_t>(grouping[i]), text.size() - at);
            if (i > 0) grouped += separator_;
            grouped.append(text, at, take);
            at += take;
        }
        return grouped;
    }
    bool first = true;
    forEachPiece(text, *regex, [&](std::string_view piece) {
        if (!first) grouped += separator_;
        grouped += piece;
        first = false;
    });
    return grouped;
}

namespace {

// Units of a piece of a text already known to be ASCII, or measured.
std::int64_t unitsOf(std::string_view piece, bool ascii) {
    return ascii ? static_cast<std::int64_t>(piece.size()) : platform::utf16Length(piece);
}

}  // namespace

std::int32_t CardNumberFormatter::indexInUnformattedString(std::int32_t offset, const std::string& grouped) const {
    const bool ascii = platform::isAsciiText(grouped) && platform::isAsciiText(separator_);
    const std::int64_t separatorLength = unitsOf(separator_, ascii);
    std::int64_t end = 0;
    std::int64_t index = 0;
    std::optional<std::int32_t> found;
    forEachSegment(grouped, separator_, [&](std::string_view group) {
        if (found) return;
        end += unitsOf(group, ascii);
        if (end >= offset) found = wrap32(offset - index * separatorLength);
        end += separatorLength;
        ++index;
    });
    return found ? *found : wrap32(offset - index * separatorLength);
}

std::int32_t CardNumberFormatter::indexInFormattedString(std::int32_t digitCount, const std::string& digits) {
    return caretInGrouped(digitCount, format(digits));
}

std::int32_t CardNumberFormatter::caretInGrouped(std::int32_t digitCount, const std::string& grouped) const {
    const bool ascii = platform::isAsciiText(grouped) && platform::isAsciiText(separator_);
    const std::int64_t separatorLength = unitsOf(separator_, ascii);
    const std::int64_t groupedLength = unitsOf(grouped, ascii);
    std::int64_t count = 0;
    std::int64_t index = 0;
    std::optional<std::int32_t> found;
    forEachSegment(grouped, separator_, [&](std::string_view group) {
        if (found) return;
        count += unitsOf(group, ascii);
        if (count >= digitCount) found = wrap32(std::min(digitCount + index * separatorLength, groupedLength));
        ++index;
    });
    return found.value_or(0);
}

std::int32_t CardNumberFormatter::unformattedLength(const std::string& text) const {
    if (separator_.size() == 1 && platform::isAsciiText(text)) {
        std::int64_t count = 0;
        for (char c : text) count += c != separator_[0];
        return static_cast<std::int32_t>(std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
    }
    return platform::utf16Length32(unformat(text));
}

void CardNumberFormatter::formatIntextfield(const std::string& text, const std::shared_ptr<platform::TextField>& field) {
    if (!field) return;
    const auto digits = unformat(text);
    const auto& old = field->text();
    auto grouped = format(digits);
    const auto selection = field->selectedTextRange();
    if (!selection) {
        field->setText(std::move(grouped));
        return;
    }
    const auto start = field->offsetFromPosition(field->beginningOfDocument(), selection->start());
    const std::int32_t before = indexInUnformattedString(wrap32(start), old);
    // At a caret the edit typed there or deleted before it: the net change counts. Over a selection it
    // replaced the selection: only the digits put in its place count, not those the selection held.
    std::int64_t removedBySelection = 0;
    if (!selection->isEmpty()) {
        const auto end = field->offsetFromPosition(field->beginningOfDocument(), selection->end());
        removedBySelection = static_cast<std::int64_t>(indexInUnformattedString(wrap32(end), old)) - before;
    }
    const std::int32_t digitCount = wrap32(static_cast<std::int64_t>(before) + platform::utf16Length32(digits) -
                                           unformattedLength(old) + removedBySelection);
    // The grouping of these digits is the one just made, so the caret is found in it directly.
    const std::int32_t caret = caretInGrouped(digitCount, grouped);
    const auto place = field->positionFromPosition(field->beginningOfDocument(), caret);
    field->setText(std::move(grouped));
    if (place) field->setSelectedTextRange(field->textRangeFromPosition(place, place));
}

std::vector<std::string> CardNumberFormatter::split(const std::string& text, const CardNumberRegex& regex) const {
    std::vector<std::string> pieces;
    forEachPiece(text, regex, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

std::string CardNumberFormatter::groupingPattern(const std::vector<std::int32_t>& grouping) {
    std::string pattern;
    for (std::size_t i = 0; i < grouping.size(); ++i) {
        pattern += "(\\d{1,";
        pattern += std::to_string(grouping[i]);
        pattern += "})";
        if (i > 0) pattern += "?";
    }
    return pattern;
}

std::shared_ptr<const CardNumberRegex> CardNumberFormatter::groupingRegex(const std::vector<std::int32_t>& grouping) {
    static std::mutex lock;
    static std::map<std::vector<std::int32_t>, std::shared_ptr<const CardNumberRegex>> compiled;
    std::lock_guard guard(lock);
    if (auto known = compiled.find(grouping); known != compiled.end()) return known->second;
    std::shared_ptr<const CardNumberRegex> regex;
    try {
        regex = std::make_shared<const CardNumberRegex>(groupingPattern(grouping));
    } catch (const std::regex_error&) {
        // {1,0} and negative sizes are not expressions; very large ones exceed the compiler's limit.
    }
    compiled.emplace(grouping, regex);
    return regex;
}

const std::shared_ptr<const CardNumberRegex>& CardNumberFormatter::regexFor(const std::vector<std::int32_t>& grouping) {
    if (!hasLast_ || grouping != lastGrouping_) {
        lastRegex_ = groupingRegex(grouping);
        lastGrouping_ = grouping;
        hasLast_ = true;
    }
    return lastRegex_;
}

}  // namespace obrix
