#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <type_traits>

namespace obrix {

// An expression of the number formatter, over code points of UTF-8 text; \d is any Unicode decimal
// digit, as on the phone platform. Compiled once, to machine code where the platform allows, when
// made; safe to share between threads.
class CardNumberRegex {
public:
    // A UTF-8 pattern; throws std::regex_error when it is not a valid expression.
    explicit CardNumberRegex(const std::string& pattern);

    // Calls piece(text) for each non-empty capture group of the first match in valid UTF-8 text, in order.
    template <typename Piece>
    void forEachGroup(std::string_view text, Piece&& piece) const {
        using Callable = std::remove_reference_t<Piece>;
        forEachGroupOf(
            text, [](void* context, std::string_view group) { (*static_cast<Callable*>(context))(group); },
            const_cast<void*>(static_cast<const void*>(&piece)));
    }

    struct Code;

private:
    void forEachGroupOf(std::string_view text, void (*piece)(void*, std::string_view), void* context) const;

    std::shared_ptr<const Code> code_;
};

}  // namespace obrix
