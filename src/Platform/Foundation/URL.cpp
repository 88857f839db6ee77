/*
 * Parses text with GLib and copies the parts into a URL object, or gives null when the text does
 * not parse.
 */
#include "Platform/Foundation/URL.h"

#include <glib.h>

namespace obrix::platform {

std::shared_ptr<URL> URL::URLWithString(const std::string& text) {
    GError* error = nullptr;
    // The encoded flag keeps escapes in the parts, so a "%26" inside a query value is not mistaken
    // for a separator when the query is split later.
    GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &error);
    if (!uri) {
        g_clear_error(&error);
        return nullptr;
    }
    std::shared_ptr<URL> url(new URL);
    url->text_ = text;
    if (const char* scheme = g_uri_get_scheme(uri)) {
        gchar* lower = g_ascii_strdown(scheme, -1);
        url->scheme_ = lower;
        g_free(lower);
    }
    if (const char* host = g_uri_get_host(uri)) url->host_ = host;
    if (const char* path = g_uri_get_path(uri)) url->path_ = path;
    if (const char* query = g_uri_get_query(uri)) url->query_ = query;
    g_uri_unref(uri);
    if (url->scheme_.empty()) return nullptr;
    return url;
}

}  // namespace obrix::platform
