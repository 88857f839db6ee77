/*
 * Checks how a URL's query becomes a list of items and how percent-encoding is taken out and put
 * in. The query is split before it is decoded, so an encoded separator stays inside its name or
 * value. Text that cannot be decoded gives no result at all, and in a query it costs only the item
 * it stands in.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

namespace obrix::platform {
namespace {

// Writes the items as one string to compare. A missing value is written without '=', so [flag]
// differs from [q=], and no query, "(none)", differs from an empty list, "".
std::string itemsText(const std::optional<std::vector<URLQueryItem>>& items) {
    if (!items) return "(none)";
    std::string text;
    for (const auto& item : *items) text += "[" + item.name + (item.value ? "=" + *item.value : "") + "]";
    return text;
}

TEST(URLComponents, SplitsTheQueryIntoDecodedItems) {
    struct Case {
        const char* name;
        std::string url;
        std::string items;
    };
    // In the second case %25 becomes a percent sign and the 34 after it is not decoded again, so
    // 100%2534 gives 100%34. The %26 becomes & only after the split, so c&d remains one value.
    const std::vector<Case> cases = {
        {"two items", "shop://payment?source=w&retCode=1004", "[source=w][retCode=1004]"},
        {"names and values decoded once", "shop://p?re%74Code=100%2534&a%20b=c%26d", "[retCode=100%34][a b=c&d]"},
        {"a plus sign stays", "shop://p?q=a+b", "[q=a+b]"},
        {"the first '=' splits", "shop://p?q=a=b", "[q=a=b]"},
        {"an item without '=' has no value", "shop://p?flag&q=1", "[flag][q=1]"},
        {"an empty value", "shop://p?q=", "[q=]"},
        {"empty items", "shop://p?&q=1&", "[][q=1][]"},
        {"an empty query", "shop://p?", ""},
        {"no query", "shop://p", "(none)"},
        {"an undecodable value leaves its item out", "shop://p?a=%C3%28&b=2", "[b=2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto url = URL::URLWithString(c.url);
        ASSERT_TRUE(url);
        auto components = URLComponents::componentsWithURL(url);
        ASSERT_TRUE(components);
        EXPECT_EQ(itemsText(components->queryItems()), c.items);
    }
    // Without a URL there are no components.
    EXPECT_FALSE(URLComponents::componentsWithURL(nullptr));
}

TEST(URLComponents, RemovingPercentEncoding) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    };
    // A cut-off or non-hex escape fails the whole text; it is not passed through as written.
    const std::vector<Case> cases = {
        {"100%34", std::string("1004")},
        {"a%2Fb%2fc", std::string("a/b/c")},
        {"plain+text", std::string("plain+text")},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%C3%A9", std::string("\xC3\xA9")},
        {"%FF", std::nullopt},  // not UTF-8
        {"%00", std::nullopt},  // no NUL bytes in decoded text
    };
    for (const auto& c : cases) EXPECT_EQ(stringByRemovingPercentEncoding(c.text), c.decoded) << c.text;
}

TEST(URLComponents, AddingPercentEncodingKeepsLettersDigitsAndTheAllowedExtras) {
    // The second argument adds to the letters and digits that stay. The percent sign is not in it
    // and becomes %25, so the result decodes back to the same text.
    EXPECT_EQ(stringByAddingPercentEncoding("a&b+c d=e?f/g~h%i", "-_.~?/"), "a%26b%2Bc%20d%3De?f/g~h%25i");
    EXPECT_EQ(stringByAddingPercentEncoding("Zz09-_.~", "-_.~?/"), "Zz09-_.~");
    // Characters beyond ASCII are encoded byte by byte, here two escapes for one letter.
    EXPECT_EQ(stringByAddingPercentEncoding("\xC3\xA9:#[]@!$'()*,;", "-_.~?/"),
              "%C3%A9%3A%23%5B%5D%40%21%24%27%28%29%2A%2C%3B");
    // The explicit lengths keep the NUL inside both strings. It is escaped even though it is
    // listed as allowed.
    EXPECT_EQ(stringByAddingPercentEncoding(std::string("a\0b", 3), std::string("\0", 1)), "a%00b");
}

}  // namespace
}  // namespace obrix::platform
