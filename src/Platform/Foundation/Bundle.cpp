/*
 * Reads property lists into JSON and answers lookups on a folder's Info.plist and resources.
 * readPropertyList loads the bytes, checks them with xmlIsSafe or binaryIsSafe according to their
 * form, and only then hands them to libplist; toJson and containerToJson call each other to turn
 * the resulting tree into JSON. A Bundle does this once, in its constructor, and its info lookups
 * use the stored table, while pathForResource looks for the file on each call. A list that cannot
 * be read ends in nullopt or an empty table.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/JSONSerialization.h"

#include <plist/plist.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>
#include <unistd.h>

namespace obrix::platform {

namespace {

// Containers inside one another that a property list may hold; deeper ones make it unreadable.
constexpr int kMaximumDepth = JSONSerialization::maximumDepth;

// Thrown from any level of the recursive conversion to give up the whole list; readPropertyList
// turns it into nullopt.
struct Unreadable {};

// libplist asserts (and so aborts the process) on a text whose bytes hold a NUL, and it recurses once per
// level of nesting: such bytes never reach it.
bool xmlIsSafe(const std::string& data) {
    if (data.find('\0') != std::string::npos) return false;
    int depth = 0;
    // Follows the nesting from the tags alone, without parsing: a dict that holds one array takes
    // depth through 1, 2, 1, 0.
    for (std::size_t at = data.find('<'); at != std::string::npos; at = data.find('<', at + 1)) {
        const bool closing = at + 1 < data.size() && data[at + 1] == '/';
        const std::size_t name = at + (closing ? 2 : 1);
        std::size_t length = 0;
        for (const char* container : {"array", "dict"})
            if (data.compare(name, std::strlen(container), container) == 0) length = std::strlen(container);
        // A name that ends the text has no byte after it, so skipping it here keeps the next read
        // in range.
        if (length == 0 || name + length >= data.size()) continue;
        const char after = data[name + length];
        // Only a whole tag name counts: in "arrays" the byte after "array" is an s, so that tag is
        // passed over.
        if (after != '>' && after != '/' && !std::isspace(static_cast<unsigned char>(after))) continue;
        if (closing) {
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        const std::size_t end = data.find('>', name);
        if (end != std::string::npos && data[end - 1] == '/') continue;  // <array/>
        // The 64th open container is accepted, the 65th refused.
        if (++depth > kMaximumDepth) return false;
    }
    return true;
}

// The binary form, checked the same way: no string object holds a NUL, references stay inside the object
// table, and containers nest no deeper than the bound (shared objects are measured once; a cycle fails).
bool binaryIsSafe(const std::string& data) {
    const std::size_t size = data.size();
    // The 8-byte header and the 32-byte trailer must both fit, or the subtraction that finds the
    // trailer would wrap around.
    if (size < 8 + 32) return false;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
    // Reads a big-endian number of 1 to 8 bytes, so the bytes 01 02 give 258. The room left is
    // compared by subtraction, after at is known to be within size, so a huge width or position
    // cannot overflow the test.
    auto number = [&](std::size_t at, std::size_t width, std::uint64_t& value) {
        if (width == 0 || width > 8 || at > size || width > size - at) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | byte(at + i);
        return true;
    };
    const std::size_t trailer = size - 32;
    const std::size_t offsetSize = byte(trailer + 6), refSize = byte(trailer + 7);
    std::uint64_t objects = 0, top = 0, table = 0;
    if (!number(trailer + 8, 8, objects) || !number(trailer + 16, 8, top) || !number(trailer + 24, 8, table))
        return false;
    // An object count above the file size is refused first, which keeps the product with
    // offsetSize from overflowing and bounds the state table allocated below.
    if (objects == 0 || objects > size || top >= objects || offsetSize == 0 || offsetSize > 8 || refSize == 0 ||
        refSize > 8 || table > trailer || objects * offsetSize > trailer - table)
        return false;

    // An object's marker and, for strings and containers, the start and count of what follows.
    auto parse = [&](std::uint64_t index, unsigned& type, std::size_t& start, std::uint64_t& count) {
        std::uint64_t offset = 0;
        if (!number(table + index * offsetSize, offsetSize, offset) || offset < 8 || offset >= trailer) return false;
        type = byte(offset) >> 4;
        count = byte(offset) & 0x0f;
        start = offset + 1;
        // A low nibble of 15 means the count follows as an integer object. For the bytes 5f 10 14
        // the type is 5, the width is 1, the count is 20 and start ends up three bytes after the
        // marker.
        if (count == 0x0f && (type == 0x4 || type == 0x5 || type == 0x6 || type == 0xa || type == 0xc || type == 0xd)) {
            if (start >= trailer || byte(start) >> 4 != 0x1) return false;
            const std::size_t width = std::size_t(1) << (byte(start) & 0x0f);
            if (!number(start + 1, width, count)) return false;
            start += 1 + width;
        }
        return true;
    };
    // Divides the room left by the unit instead of multiplying the count, as the product could
    // overflow.
    auto fits = [&](std::size_t start, std::uint64_t count, std::uint64_t unit) {
        return start <= trailer && count <= (trailer - start) / unit;
    };

    // Goes through the whole object table, so strings that the top object does not reach are
    // checked too.
    for (std::uint64_t index = 0; index < objects; ++index) {
        unsigned type = 0;
        std::size_t start = 0;
        std::uint64_t count = 0;
        if (!parse(index, type, start, count)) return false;
        if (type == 0x5) {
            if (!fits(start, count, 1) || std::memchr(data.data() + start, 0, count)) return false;
        } else if (type == 0x6) {
            if (!fits(start, count, 2)) return false;
            // UTF-16 text is tested in pairs, since a single zero byte is normal there: the letter
            // A is 00 41.
            for (std::uint64_t i = 0; i < count; ++i)
                if (byte(start + 2 * i) == 0 && byte(start + 2 * i + 1) == 0) return false;
        }
    }

    // Depth first from the top object with a stack of its own: 0 unseen, 1 on the path, 2 measured.
    std::vector<unsigned char> state(objects, 0);
    // One container being walked: where its references start, how many there are, and which one to
    // follow next.
    struct Frame { std::uint64_t index; std::size_t refs; std::uint64_t count; std::uint64_t next; };
    std::vector<Frame> path;
    auto enter = [&](std::uint64_t index) {
        // State 1 means the object is still on the path, so meeting it again is a cycle.
        if (index >= objects || state[index] == 1) return false;
        if (state[index] == 2) return true;
        unsigned type = 0;
        std::size_t start = 0;
        std::uint64_t count = 0;
        if (!parse(index, type, start, count)) return false;
        if (type != 0xa && type != 0xc && type != 0xd) {
            state[index] = 2;
            return true;
        }
        if (type == 0xd) count *= 2;
        if (!fits(start, count, refSize) || path.size() >= static_cast<std::size_t>(kMaximumDepth)) return false;
        state[index] = 1;
        path.push_back({index, start, count, 0});
        return true;
    };
    if (!enter(top)) return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.count) {
            state[frame.index] = 2;
            path.pop_back();
            continue;
        }
        std::uint64_t child = 0;
        if (!number(frame.refs + frame.next * refSize, refSize, child)) return false;
        // Must come before enter, whose push_back may move the frames and leave this reference
        // dangling.
        ++frame.next;
        if (!enter(child)) return false;
    }
    return true;
}

// Declared ahead because the two converters call each other.
nlohmann::ordered_json toJson(plist_t node, int depth);

nlohmann::ordered_json containerToJson(plist_t node, int depth) {
    // The outermost container has depth 0, so depths 0 to 63 are converted and the 65th level
    // throws.
    if (depth >= kMaximumDepth) throw Unreadable();
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            array.push_back(toJson(plist_array_get_item(node, i), depth + 1));
        return array;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    // The iterator is freed through this owner because toJson below may throw out of the loop.
    std::unique_ptr<void, void (*)(void*)> iterator(it, free);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!key) break;
        // The key is copied and freed before the value is converted, so a throw from toJson cannot
        // leak it.
        std::string name = key;
        free(key);
        object[name] = toJson(value, depth + 1);
    }
    return object;
}

nlohmann::ordered_json toJson(plist_t node, int depth) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
    case PLIST_ARRAY:
        return containerToJson(node, depth);
    case PLIST_STRING: {
        // Read by length: a NUL inside would end a C string early.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        if (!text) return std::string();
        if (std::memchr(text, 0, length)) throw Unreadable();
        return std::string(text, length);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return value;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // Dates, raw data and other kinds without a case become null: the key stays in the table, but
    // stringForInfoKey reports it as absent.
    default:
        return nullptr;
    }
}

// The folder of the running executable, taken from the link Linux keeps in /proc; the current
// working folder stands in when that link cannot be read.
std::string programFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

}  // namespace

std::optional<nlohmann::ordered_json> Bundle::readPropertyList(const std::string& file) {
    const auto contents = fileContents(file);
    if (!contents) return std::nullopt;
    const std::string& data = *contents;
    // libplist takes a 32-bit length, so a larger size would be cut short by the casts below.
    if (data.size() > UINT32_MAX) return std::nullopt;
    const bool binary = data.rfind("bplist00", 0) == 0;
    if (binary ? !binaryIsSafe(data) : !xmlIsSafe(data)) return std::nullopt;
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
    else
        plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return std::nullopt;
    // Frees the tree both on a normal return and when toJson throws.
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    try {
        return toJson(root, 0);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

// info_ is an object whatever the file holds: a missing list, or one whose root is an array, gives
// an empty table, so lookups need no further check.
Bundle::Bundle(std::string folder) : path_(std::move(folder)) {
    auto info = readPropertyList((std::filesystem::path(path_) / "Info.plist").string());
    info_ = info && info->is_object() ? *info : nlohmann::ordered_json::object();
}

// Each call builds a new Bundle and reads Info.plist again; nothing is cached.
std::shared_ptr<Bundle> Bundle::mainBundle(const std::optional<std::string>& folder) {
    return std::make_shared<Bundle>(folder ? *folder : programFolder());
}

// Tries the folders in the given order and stops at the first match, or returns null when there is
// none. A bundle without an identifier never matches, not even an empty one, as an absent optional
// differs from every string.
std::shared_ptr<Bundle> Bundle::bundleWithIdentifier(const std::string& identifier,
                                                     const std::vector<std::string>& candidates) {
    for (const auto& folder : candidates) {
        if (!isReadableFile((std::filesystem::path(folder) / "Info.plist").string())) continue;
        auto bundle = std::make_shared<Bundle>(folder);
        if (bundle->bundleIdentifier() == identifier) return bundle;
    }
    return nullptr;
}

std::optional<std::string> Bundle::bundleIdentifier() const { return stringForInfoKey("CFBundleIdentifier"); }

std::optional<std::string> Bundle::stringForInfoKey(const std::string& key) const {
    auto it = info_.find(key);
    // The type is tested first because get would throw on a number or another non-text value.
    if (it == info_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// For "logo" and "png" this looks for logo.png in the bundle's folder. A name that is empty, or
// holds a slash or two dots in a row, gives nothing, so "a..b" is not found even if such a file
// exists.
std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    auto path = (std::filesystem::path(path_) / file).string();
    if (!isReadableFile(path)) return std::nullopt;
    return path;
}

}  // namespace obrix::platform
