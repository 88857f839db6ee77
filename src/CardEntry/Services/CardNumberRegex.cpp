#include "CardEntry/Services/CardNumberRegex.h"

#include <glib.h>

namespace obrix {

namespace {

const CardNumberRegexTraits::char_class_type& digitClass() {
    static const auto digit = [] {
        const wchar_t name[] = L"d";
        return std::regex_traits<wchar_t>().lookup_classname(name, name + 1);
    }();
    return digit;
}

}  // namespace

bool CardNumberRegexTraits::isctype(wchar_t c, char_class_type classes) const {
    if (std::regex_traits<wchar_t>::isctype(c, classes)) return true;
    if (c < 0x80 || (classes & digitClass()) != digitClass()) return false;
    return g_unichar_isdigit(static_cast<gunichar>(c));
}

CardNumberRegex makeCardNumberRegex(const std::string& pattern) {
    glong written = 0;
    gunichar* wide = g_utf8_to_ucs4(pattern.data(), static_cast<glong>(pattern.size()), nullptr, &written, nullptr);
    if (!wide) throw std::regex_error(std::regex_constants::error_collate);
    std::wstring text(reinterpret_cast<const wchar_t*>(wide), static_cast<std::size_t>(written));
    g_free(wide);
    return CardNumberRegex(text);
}

}  // namespace obrix
