#pragma once

#include <regex>
#include <string>

namespace obrix {

// Regular-expression traits under which \d (and [[:digit:]]) means any Unicode decimal digit, as on
// the phone platform, not only 0-9. Everything else is the standard wide-character behaviour.
class CardNumberRegexTraits : public std::regex_traits<wchar_t> {
public:
    bool isctype(wchar_t c, char_class_type classes) const;
};

// The expressions of the number formatter: ECMAScript syntax over code points.
using CardNumberRegex = std::basic_regex<wchar_t, CardNumberRegexTraits>;

// Compiles a UTF-8 pattern with no options; throws std::regex_error for a pattern that is not valid.
CardNumberRegex makeCardNumberRegex(const std::string& pattern);

}  // namespace obrix
