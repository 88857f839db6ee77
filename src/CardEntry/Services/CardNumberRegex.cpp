#include "CardEntry/Services/CardNumberRegex.h"

#include <glib.h>

#include "CardEntry/Model/CardText.h"

namespace obrix {

namespace {

const CardNumberRegexTraits::char_class_type& digitClass() {
    static const auto digit = [] {
        const wchar_t name[] = L"d";
        return std::regex_traits<wchar_t>().lookup_classname(name, name + 1);
    }();
    return digit;
}

std::wstring widePattern(const std::string& pattern) {
    glong written = 0;
    gunichar* wide = g_utf8_to_ucs4(pattern.data(), static_cast<glong>(pattern.size()), nullptr, &written, nullptr);
    if (!wide) throw std::regex_error(std::regex_constants::error_collate);
    std::wstring text(reinterpret_cast<const wchar_t*>(wide), static_cast<std::size_t>(written));
    g_free(wide);
    return text;
}

std::optional<std::regex> asciiForm(const std::string& pattern) {
    // A non-ASCII pattern keeps to the code-point form: its byte form could differ (a range over
    // multi-byte characters).
    if (!cardtext::isAscii(pattern)) return std::nullopt;
    return std::regex(pattern);
}

}  // namespace

bool CardNumberRegexTraits::isctype(wchar_t c, char_class_type classes) const {
    // Digits first: the usual character, and the base class looks its facet up on every call.
    if ((classes & digitClass()) == digitClass() &&
        ((c >= L'0' && c <= L'9') || (c >= 0x80 && g_unichar_isdigit(static_cast<gunichar>(c)))))
        return true;
    return std::regex_traits<wchar_t>::isctype(c, classes);
}

CardNumberRegex::CardNumberRegex(const std::string& pattern) : wide_(widePattern(pattern)), ascii_(asciiForm(pattern)) {}

}  // namespace obrix
