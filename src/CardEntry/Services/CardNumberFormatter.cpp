#include "CardEntry/Services/CardNumberFormatter.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

#include <glib.h>

#include "CardEntry/Model/CardText.h"
#include "CardEntry/Model/UnknownCard.h"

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
    bool first = true;
    forEachPiece(text, *regex, [&](std::string_view piece) {
        if (!first) grouped += separator_;
        grouped += piece;
        first = false;
    });
    return grouped;
}

std::int32_t CardNumberFormatter::indexInUnformattedString(std::int32_t offset, const std::string& grouped) const {
    const std::int64_t separatorLength = cardtext::utf16Length(separator_);
    const auto groups = splitAtSeparator(grouped);
    std::int64_t end = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        end += cardtext::utf16Length(groups[i]);
        if (end >= offset) return wrap32(offset - static_cast<std::int64_t>(i) * separatorLength);
        end += separatorLength;
    }
    return wrap32(offset - static_cast<std::int64_t>(groups.size()) * separatorLength);
}

std::int32_t CardNumberFormatter::indexInFormattedString(std::int32_t digitCount, const std::string& digits) {
    const auto grouped = format(digits);
    const std::int64_t separatorLength = cardtext::utf16Length(separator_);
    const std::int64_t groupedLength = cardtext::utf16Length(grouped);
    const auto groups = splitAtSeparator(grouped);
    std::int64_t count = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        count += cardtext::utf16Length(groups[i]);
        if (count >= digitCount)
            return wrap32(std::min(digitCount + static_cast<std::int64_t>(i) * separatorLength, groupedLength));
    }
    return 0;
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

std::vector<std::string> CardNumberFormatter::splitAtSeparator(const std::string& text) const {
    std::vector<std::string> groups;
    forEachSegment(text, separator_, [&](std::string_view segment) { groups.emplace_back(segment); });
    return groups;
}

}  // namespace obrix
