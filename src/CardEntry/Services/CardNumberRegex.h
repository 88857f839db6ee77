#pragma once

#include <optional>
#include <regex>
#include <string>

namespace obrix {

// Regular-expression traits under which \d (and [[:digit:]]) means any Unicode decimal digit, as on
// the phone platform, not only 0-9. Everything else is the standard wide-character behaviour.
class CardNumberRegexTraits : public std::regex_traits<wchar_t> {
public:
    bool isctype(wchar_t c, char_class_type classes) const;
};

// An expression of the number formatter: ECMAScript syntax, compiled with no options, matching code
// points. It is compiled twice: over code points for any text, and over bytes for ASCII texts (typed
// card numbers), where both forms agree and the byte form is several times faster.
class CardNumberRegex {
public:
    using Wide = std::basic_regex<wchar_t, CardNumberRegexTraits>;

    // A UTF-8 pattern; throws std::regex_error when it is not a valid expression.
    explicit CardNumberRegex(const std::string& pattern);

    const Wide& wide() const { return wide_; }
    // The byte form; absent when only the code-point form could be compiled (a non-ASCII range).
    const std::optional<std::regex>& ascii() const { return ascii_; }

private:
    Wide wide_;
    std::optional<std::regex> ascii_;
};

}  // namespace obrix
