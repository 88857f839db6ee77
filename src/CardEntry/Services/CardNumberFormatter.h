#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CardEntry/Model/CardType.h"
#include "CardEntry/Services/CardNumberRegex.h"
#include "CardEntry/Services/CardTypeRegister.h"
#include "Platform/UI/TextField.h"

namespace obrix {

// Groups card number digits for display by the card type that its register detects, joining the
// groups with a separator, and maps caret positions between the grouped and the plain digits.
// Positions and lengths count UTF-16 units. Not thread safe: one formatter belongs to one field, on
// the main thread. The compiled expressions are shared process-wide, one per grouping.
class CardNumberFormatter {
public:
    // A formatter with a starting card type and no register.
    CardNumberFormatter(std::string separator, std::shared_ptr<CardType> card);
    // The form the card number field uses: the register decides every grouping.
    CardNumberFormatter(std::string separator, std::shared_ptr<CardTypeRegister> cardTypeRegister);
    explicit CardNumberFormatter(std::string separator);

    // The text with every occurrence of the separator removed.
    std::string unformat(const std::string& text) const;

    // The digits in the groups of the type that the register finds for them (stored in currCardType);
    // digits beyond the type's length are dropped, a text with no digits gives the empty text.
    // Without a register the grouping is that of currCardType, or of UnknownCard when there is none.
    std::string format(const std::string& text);

    // Sets the field's text (through its own setter) to the grouped digits of the text, keeping the
    // caret after the same digit, counted again in the new grouping. The edit is taken to be the
    // payer's at the field's selection: at a caret, the digits before it plus those the edit added or
    // less those it removed; over a selection, the digits before its start plus those the edit put in
    // its place. With no selection only the text is set; a caret place beyond the old text leaves the
    // caret where setting the text put it.
    void formatIntextfield(const std::string& text, const std::shared_ptr<platform::TextField>& field);

    // The number of digits before the caret offset in a grouped text. A caret just before a separator
    // counts in the group to its left, just after it in the group to its right.
    std::int32_t indexInUnformattedString(std::int32_t offset, const std::string& grouped) const;

    // The caret offset in the grouped form of the digits after that many digits; 0 when the grouped
    // text holds fewer digits. Sets currCardType, as format does.
    std::int32_t indexInFormattedString(std::int32_t digitCount, const std::string& digits);

    // The non-empty capture groups of the expression's first match in the text; no match gives none.
    std::vector<std::string> split(const std::string& text, const CardNumberRegex& regex) const;

    // The pattern of a grouping: "(\d{1,g})" per group, every group after the first optional.
    static std::string groupingPattern(const std::vector<std::int32_t>& grouping);
    // The compiled pattern of a grouping, compiled on first use and kept; null when a group size makes
    // no valid expression (below 1, or too large to compile).
    static std::shared_ptr<const CardNumberRegex> groupingRegex(const std::vector<std::int32_t>& grouping);

    const std::shared_ptr<CardType>& currCardType() const { return currCardType_; }
    void setCurrCardType(std::shared_ptr<CardType> cardType) { currCardType_ = std::move(cardType); }
    const std::shared_ptr<CardTypeRegister>& cardTypeRegister() const { return cardTypeRegister_; }
    void setCardTypeRegister(std::shared_ptr<CardTypeRegister> r) { cardTypeRegister_ = std::move(r); }
    const std::string& separator() const { return separator_; }
    void setSeparator(std::string separator) { separator_ = std::move(separator); }

private:
    const std::shared_ptr<const CardNumberRegex>& regexFor(const std::vector<std::int32_t>& grouping);
    // The units of the text without its separators, counted without making that text.
    std::int32_t unformattedLength(const std::string& text) const;
    // The caret offset after that many digits in an already grouped text; 0 when it holds fewer.
    std::int32_t caretInGrouped(std::int32_t digitCount, const std::string& grouped) const;

    std::shared_ptr<CardType> currCardType_;
    std::shared_ptr<CardTypeRegister> cardTypeRegister_;
    std::string separator_;
    // The last grouping and its expression, so that typing into one field skips the shared cache.
    std::vector<std::int32_t> lastGrouping_;
    std::shared_ptr<const CardNumberRegex> lastRegex_;
    bool lastGroupsCut_ = false;  // every group of the last grouping holds at least one digit
    bool hasLast_ = false;
};

}  // namespace obrix
