#include "CardEntry/Services/CardNumberFormatter.h"

#include <algorithm>
#include <cstring>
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

// Whether every byte of the word is one of "0123456789": each has the high half 3, and stays below
// 0x40 with 6 added (no byte carries into the next while the first test holds).
template <typename Word>
bool asciiDigits(Word word) {
    constexpr Word high = static_cast<Word>(0xF0F0F0F0F0F0F0F0ULL);
    constexpr Word threes = static_cast<Word>(0x3030303030303030ULL);
    constexpr Word sixes = static_cast<Word>(0x0606060606060606ULL);
    return ((word & high) == threes) & (((word + sixes) & high) == threes);
}

// Copies the bytes a word at a time; false when one of them is not an ASCII digit.
bool copyAsciiDigits(const char* in, char* out, std::size_t count) {
    bool digits = true;
    for (; count >= 8; in += 8, out += 8, count -= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, &word, 8);
        digits &= asciiDigits(word);
    }
    if (count >= 4) {
        std::uint32_t word;
        std::memcpy(&word, in, 4);
        std::memcpy(out, &word, 4);
        digits &= asciiDigits(word);
        in += 4;
        out += 4;
        count -= 4;
    }
    for (; count > 0; ++in, ++out, --count) {
        *out = *in;
        digits &= static_cast<unsigned char>(*in) - unsigned{'0'} <= 9u;
    }
    return digits;
}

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
    if (cardTypeRegister_) {
        // Typing keeps one type for many keystrokes: take a new reference only when the type changes.
        if (const auto* found = cardTypeRegister_->findRegistered(text)) {
            if (currCardType_ != *found) currCardType_ = *found;
        } else {
            currCardType_ = std::make_shared<UnknownCard>();
        }
    } else if (!currCardType_) {
        currCardType_ = std::make_shared<UnknownCard>();
    }
    const auto& grouping = currCardType_->numberGrouping();
    const auto& regex = regexFor(grouping);
    if (!regex) return {};
    if (lastGroupsCut_ && !text.empty()) {
        // Plain digits: the expression's first match starts at the first digit and fills each group
        // greedily in turn, so the groups can be cut directly, into a text made once at its length.
        // What follows the last group is dropped either way, so only the digits kept are looked at.
        std::size_t kept = 0;
        std::size_t groups = 0;
        for (std::size_t i = 0; i < grouping.size() && kept < text.size(); ++i, ++groups)
            kept += std::min<std::size_t>(static_cast<std::size_t>(grouping[i]), text.size() - kept);
        if (groups == 0) return {};  // a grouping without groups holds no digits
        std::string grouped(kept + (groups - 1) * separator_.size(), '\0');
        // Locals only: every byte written through out may alias anything in memory.
        char* out = grouped.data();
        const char* in = text.data();
        const std::int32_t* sizes = grouping.data();
        const char* mark = separator_.data();
        const std::size_t markLength = separator_.size();
        bool digits = true;
        for (std::size_t i = 0, at = 0; i < groups; ++i) {
            if (i > 0)
                for (std::size_t m = 0; m < markLength; ++m) *out++ = mark[m];
            const std::size_t take = std::min(static_cast<std::size_t>(sizes[i]), kept - at);
            digits &= copyAsciiDigits(in + at, out, take);
            at += take;
            out += take;
        }
        if (digits) return grouped;
    }
    std::string grouped;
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
    bool same = hasLast_ && grouping.size() == lastGrouping_.size();
    for (std::size_t i = 0; same && i < grouping.size(); ++i) same = grouping[i] == lastGrouping_[i];
    if (!same) {
        lastRegex_ = groupingRegex(grouping);
        lastGrouping_ = grouping;
        lastGroupsCut_ = std::all_of(grouping.begin(), grouping.end(), [](std::int32_t g) { return g >= 1; });
        hasLast_ = true;
    }
    return lastRegex_;
}

}  // namespace obrix
