/*
 * Compiles a pattern once with PCRE2 and passes the non-empty capture groups of its first match to
 * a callback. Copies of an expression share the compiled code and its group count, which stay
 * unchanged after construction. Matching writes only to a buffer of the calling thread, sized from
 * that count, and the pieces are views into the caller's text.
 */
#include "CardEntry/Services/CardNumberRegex.h"

// Must come before the include: it selects the 8-bit functions, which take UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace obrix {

struct CardNumberRegex::Code {
    pcre2_code* code = nullptr;
    std::uint32_t groups = 0;
    ~Code() { pcre2_code_free(code); }
};

namespace {

// One match buffer per thread, reused across keystrokes: matching allocates nothing.
pcre2_match_data* threadMatchData(std::uint32_t groups) {
    struct Buffer {
        pcre2_match_data* data = nullptr;
        std::uint32_t capacity = 0;
        ~Buffer() { pcre2_match_data_free(data); }
    };
    thread_local Buffer buffer;
    // A match needs one offset pair for the whole match and one per group. Four groups need 5
    // pairs but get 16, so a later expression of up to 15 groups reuses the buffer.
    if (buffer.capacity < groups + 1) {
        pcre2_match_data_free(buffer.data);
        buffer.capacity = std::max<std::uint32_t>(groups + 1, 16);
        buffer.data = pcre2_match_data_create(buffer.capacity, nullptr);
        // Capacity 0 makes the next call try the allocation again.
        if (!buffer.data) buffer.capacity = 0;
    }
    return buffer.data;
}

}  // namespace

CardNumberRegex::CardNumberRegex(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // UTF-8 with Unicode properties, so \d matches every script's decimal digits.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK, &error, &offset, nullptr);
    if (!code) throw std::regex_error(std::regex_constants::error_complexity);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter where there is no JIT
    auto compiled = std::make_shared<Code>();
    compiled->code = code;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
    code_ = std::move(compiled);
}

void CardNumberRegex::forEachGroupOf(std::string_view text, void (*piece)(void*, std::string_view),
                                     void* context) const {
    pcre2_match_data* match = threadMatchData(code_->groups);
    if (!match) return;
    // The callers hand in valid UTF-8 only.
    int found = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                            PCRE2_NO_UTF_CHECK, match, nullptr);
    if (found <= 0) return;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    // The result is one more than the highest group that matched: "12345" in groups of up to four
    // sets groups 1 and 2 and gives 3. The callback must not run another match on this thread,
    // which would overwrite these offsets.
    for (int group = 1; group < found; ++group) {
        PCRE2_SIZE start = ovector[2 * group];
        PCRE2_SIZE end = ovector[2 * group + 1];
        if (start == PCRE2_UNSET || end <= start) continue;
        piece(context, text.substr(start, end - start));
    }
}

}  // namespace obrix
