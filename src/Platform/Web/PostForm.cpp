/*
 * Rewrites a POST request as an HTML page whose script submits a hidden form to the request's URL.
 * The body is split into decoded name and value pairs, which are then escaped into hidden inputs
 * for the browser to encode again. If one pair cannot be decoded, no page is made, so a body is
 * never sent in part.
 */
#include "Platform/Web/PostForm.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <glib.h>

namespace obrix::platform::web {

namespace {

// Each source character is looked at once, so the entities added here are not escaped again. A
// query "a=1&b=2" becomes "a=1&amp;b=2", which the HTML parser reads back as it was.
std::string htmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// A form-URL-encoded body as its fields, in order; nothing when it is not one a form could send.
std::optional<std::vector<std::pair<std::string, std::string>>> formFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    auto decode = [](std::string text) -> std::optional<std::string> {
        // Plus signs must go before the percent escapes are decoded, or an escaped plus would turn
        // into a space: "a+b%2Bc" gives "a b+c".
        for (char& c : text)
            if (c == '+') c = ' ';
        // GLib returns null for a broken escape such as "%G1" and for "%00", and the whole body is
        // then refused.
        gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
        if (!decoded) return std::nullopt;
        std::string result = decoded;
        g_free(decoded);
        // The fields become text in a page, so bytes that are not UTF-8, such as a lone "%FF", are
        // refused as well.
        if (!g_utf8_validate(result.data(), static_cast<gssize>(result.size()), nullptr)) return std::nullopt;
        return result;
    };
    for (std::size_t start = 0; start < body.size();) {
        // Without a further "&", find returns npos and min turns that into the body's size, which
        // ends the loop. "a=1&&b" gives the pairs "a=1", "" and "b"; the empty one is skipped.
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        auto name = decode(pair.substr(0, equals));
        // Only the first "=" splits, so "k=a=b" has the value "a=b", and a name without "=" gets
        // an empty value.
        auto value = decode(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

// A page that posts the request at once: the action keeps the query byte for byte, and the fields are the
// body's (none: no body).
std::string selfSubmittingForm(const URLRequest& request,
                               const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string enctype = request.valueForHTTPHeaderField("Content-Type").value_or("application/x-www-form-urlencoded");
    std::string inputs;
    for (const auto& [name, value] : fields)
        inputs += "<input type='hidden' name=\"" + htmlAttribute(name) + "\" value=\"" + htmlAttribute(value) + "\">";
    return "<!DOCTYPE html><html><body><form id='f' method='POST' enctype='" + htmlAttribute(enctype) + "' action=\"" +
           htmlAttribute(request.url()->absoluteString()) + "\">" + inputs +
           "</form><script>document.getElementById('f').submit();</script></body></html>";
}

}  // namespace

std::optional<std::string> selfSubmittingPage(const URLRequest& request) {
    std::optional<std::vector<std::pair<std::string, std::string>>> fields;
    const auto type = request.valueForHTTPHeaderField("Content-Type");
    // No body gives an empty field list, which still makes a page; an unset list means the body
    // cannot be sent. The type is matched by its start, so a parameter such as "; charset=UTF-8"
    // may follow it.
    if (!request.HTTPBody()) fields.emplace();
    else if (!type || type->rfind("application/x-www-form-urlencoded", 0) == 0) fields = formFields(*request.HTTPBody());
    if (!fields) return std::nullopt;
    return selfSubmittingForm(request, *fields);
}

}  // namespace obrix::platform::web
