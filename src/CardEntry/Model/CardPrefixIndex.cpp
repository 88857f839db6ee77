/*
 * Stores card number prefixes in a trie whose nodes sit in one vector and link by index, with node
 * 0 as the root and -1 for no child. Adding walks a prefix byte by byte, makes the missing nodes
 * and tags the last one. Matching follows the same links along a text and remembers the last
 * tagged node passed, so a longer prefix wins over a shorter one.
 */
#include "CardEntry/Model/CardPrefixIndex.h"

#include <algorithm>

#include <glib.h>

#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {

// Bytes of the UTF-8 sequence that starts at this byte, and the UTF-16 units it makes; a stray byte
// counts as one of each.
std::pair<std::size_t, std::int64_t> sequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    // A sequence cut off by the end of the text is taken as one stray byte, which keeps the reads
    // below in bounds.
    if (at + size > text.size()) size = 1;
    for (std::size_t i = 1; i < size; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) size = 1;
    return {size, size == 4 ? 2 : 1};
}

}  // namespace

void CardPrefixIndex::add(const std::set<std::string>& prefixes, std::int32_t tag) {
    for (const auto& prefix : prefixes) {
        // An empty prefix would tag the root.
        if (prefix.empty() || !g_utf8_validate_len(prefix.data(), prefix.size(), nullptr)) continue;
        if (platform::utf16Length(prefix) > longestPrefix) continue;
        std::int32_t node = 0;
        for (unsigned char byte : prefix) node = childOrAdd(node, byte);
        auto& ends = nodes_[static_cast<std::size_t>(node)].tag;
        // The first tag stays, so the order of add calls decides which type owns a shared prefix.
        if (ends < 0) ends = tag;
        if (prefix[0] >= '0' && prefix[0] <= '9') firstDigits_ |= 1u << (prefix[0] - '0');
    }
}

std::int32_t CardPrefixIndex::child(std::int32_t node, unsigned char byte) const {
    const auto& n = nodes_[static_cast<std::size_t>(node)];
    if (byte >= '0' && byte <= '9') return n.digit[byte - '0'];
    for (const auto& [key, next] : n.other)
        if (key == byte) return next;
    return -1;
}

std::int32_t CardPrefixIndex::childOrAdd(std::int32_t node, unsigned char byte) {
    if (auto existing = child(node, byte); existing >= 0) return existing;
    // The new node's index is the size before it is appended.
    const auto added = static_cast<std::int32_t>(nodes_.size());
    nodes_.emplace_back();
    // Taken only after emplace_back, which may move the nodes and leave an earlier reference
    // dangling.
    auto& n = nodes_[static_cast<std::size_t>(node)];
    if (byte >= '0' && byte <= '9') n.digit[byte - '0'] = added;
    else n.other.emplace_back(byte, added);
    return added;
}

// With "62" and "622126" held, "6221269" first records length 2, then replaces it with length 6.
CardPrefixIndex::Match CardPrefixIndex::longestMatch(std::string_view text) const {
    std::int32_t node = 0;
    Match longest;
    auto reached = [&](std::size_t length) {
        if (const auto tag = nodes_[static_cast<std::size_t>(node)].tag; tag >= 0) longest = {length, tag};
    };
    // Typed digits first: one byte and one unit each.
    const std::size_t digitsTried = std::min<std::size_t>(text.size(), static_cast<std::size_t>(longestPrefix));
    std::size_t at = 0;
    for (; at < digitsTried; ++at) {
        // Characters below '0' wrap to large unsigned values, so one comparison rejects both
        // sides.
        const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned{'0'};
        if (digit >= 10) break;
        node = nodes_[static_cast<std::size_t>(node)].digit[digit];
        if (node < 0) return longest;
        reached(at + 1);
    }
    // Either the text has ended or six units are used up; no longer prefix can match.
    if (at == digitsTried) return longest;
    // Anything else, sequence by sequence, counting units.
    auto units = static_cast<std::int64_t>(at);
    while (at < text.size()) {
        const auto [size, width] = sequenceAt(text, at);
        units += width;
        // After five units, a four-byte sequence makes seven and ends the search.
        if (units > longestPrefix) break;
        for (std::size_t i = 0; i < size && node >= 0; ++i) node = child(node, static_cast<unsigned char>(text[at + i]));
        if (node < 0) break;
        at += size;
        reached(at);
    }
    return longest;
}

}  // namespace obrix
