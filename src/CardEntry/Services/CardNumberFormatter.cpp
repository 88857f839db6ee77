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

// The text as code points; invalid UTF-8 is repaired first (each bad byte a U+FFFD).
void widen(const std::string& text, bool ascii, std::wstring& wide) {
    wide.clear();
    if (ascii) {
        wide.assign(text.begin(), text.end());
        return;
    }
    gchar* repaired = g_utf8_validate_len(text.data(), text.size(), nullptr)
                          ? nullptr
                          : g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    const gchar* source = repaired ? repaired : text.data();
    const glong size = repaired ? -1 : static_cast<glong>(text.size());
    glong written = 0;
    if (gunichar* units = g_utf8_to_ucs4_fast(source, size, &written)) {
        wide.assign(reinterpret_cast<const wchar_t*>(units), static_cast<std::size_t>(written));
        g_free(units);
    }
    g_free(repaired);
}

std::string narrow(const wchar_t* first, std::size_t count) {
    std::string result;
    gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(first), static_cast<glong>(count), nullptr,
                                 nullptr, nullptr);
    if (utf8) result = utf8;
    g_free(utf8);
    return result;
}

// Calls piece(text) for each non-empty capture group of the first match, in order.
template <typename Piece>
void forEachPiece(const std::string& text, const CardNumberRegex& regex, Piece&& piece) {
    const bool ascii = cardtext::isAscii(text);
    try {
        if (ascii && regex.ascii()) {
            thread_local std::smatch match;
            if (!std::regex_search(text, match, *regex.ascii())) return;
            for (std::size_t group = 1; group < match.size(); ++group)
                if (match[group].matched && match[group].length() > 0)
                    piece(std::string_view(&*match[group].first, static_cast<std::size_t>(match[group].length())));
            return;
        }
        thread_local std::wstring wide;
        thread_local std::wsmatch match;
        widen(text, ascii, wide);
        if (!std::regex_search(wide, match, regex.wide())) return;
        for (std::size_t group = 1; group < match.size(); ++group) {
            const auto& sub = match[group];
            if (!sub.matched || sub.length() == 0) continue;
            const auto at = static_cast<std::size_t>(sub.first - wide.cbegin());
            const auto count = static_cast<std::size_t>(sub.length());
            if (ascii) piece(std::string_view(text).substr(at, count));
            else piece(std::string_view(narrow(wide.data() + at, count)));
        }
    } catch (const std::regex_error&) {
        // an expression too complex for this text matches nothing
    }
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
