#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace obrix {

// Identifying digits as a byte trie, for the longest one a text starts with: one card type's, or a
// whole register's, each prefix tagged with the position of the first type that holds it. Only
// prefixes of one to six UTF-16 units in valid UTF-8 are held: longer ones are never tried. Filled
// when made and only read after that, so any number of threads may read one.
class CardPrefixIndex {
public:
    CardPrefixIndex() = default;
    // The prefixes, tagged 0.
    explicit CardPrefixIndex(const std::set<std::string>& prefixes) { add(prefixes, 0); }

    // Adds the prefixes under the tag; a prefix held already keeps the tag it had.
    void add(const std::set<std::string>& prefixes, std::int32_t tag);

    struct Match {
        std::size_t length = 0;  // bytes of the text the prefix covers; 0 for no match
        std::int32_t tag = -1;
    };
    // The longest held prefix that the text starts with.
    Match longestMatch(std::string_view text) const;

    // How many bytes of the text the longest held prefix covers; 0 when the text starts with none.
    std::size_t longestPrefixOf(std::string_view text) const {
        return text.empty() || mayStart(firstDigitBit(text)) ? longestMatch(text).length : 0;
    }

    // The bit that a text's first character gives the may-start test: 1 << d for a first digit d, else 0.
    static std::uint32_t firstDigitBit(std::string_view text) {
        const unsigned digit = static_cast<unsigned char>(text[0]) - unsigned{'0'};
        return digit < 10 ? 1u << digit : 0;
    }
    // False when no held prefix can start a text with that first-character bit: most types of a
    // register are told apart by the first digit alone.
    bool mayStart(std::uint32_t firstBit) const { return firstBit == 0 || (firstDigits_ & firstBit) != 0; }
    // The longest prefix a held prefix may have, in UTF-16 units.
    static constexpr std::int64_t longestPrefix = 6;

private:
    struct Node {
        std::array<std::int32_t, 10> digit;  // children for '0'..'9', the usual case
        std::vector<std::pair<unsigned char, std::int32_t>> other;
        std::int32_t tag = -1;  // a held prefix ends here when set
        Node() { digit.fill(-1); }
    };

    std::int32_t child(std::int32_t node, unsigned char byte) const;
    std::int32_t childOrAdd(std::int32_t node, unsigned char byte);

    std::vector<Node> nodes_{1};
    std::uint32_t firstDigits_ = 0;  // bit d: some held prefix begins with the digit d
};

}  // namespace obrix
