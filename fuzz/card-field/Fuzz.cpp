// Payer steps from the input on one card field (month, year, security code of three card types, or the
// card number), through the text field's own editing calls: type, paste, delete backward, select. After
// every step the text is UTF-8, its length counts its UTF-16 units, and the selection lies inside it.
#include <cstddef>
#include <cstdint>

#include <glib.h>

#include <obrix/Platform/UI/Window.h>

#include "CardEntry/CustomView/CVCInputTextField.h"
#include "CardEntry/CustomView/MonthInputTextField.h"
#include "CardEntry/CustomView/NumberInputTextField.h"
#include "CardEntry/CustomView/YearInputTextField.h"
#include "CardEntry/Model/AmericanExpress.h"
#include "CardEntry/Model/UnknownCard.h"
#include "FuzzCheck.h"

using namespace obrix;

namespace {

std::shared_ptr<StylizedTextField> make(std::uint8_t kind) {
    switch (kind % 7) {
        case 0: return StylizedTextField::fromStoryboard<MonthInputTextField>();
        case 1: return StylizedTextField::fromStoryboard<YearInputTextField>();
        case 2: return StylizedTextField::fromStoryboard<NumberInputTextField>();
        default: break;
    }
    auto field = StylizedTextField::fromStoryboard<CVCInputTextField>();
    if (kind % 7 == 4) field->setCardType(std::make_shared<AmericanExpress>());
    if (kind % 7 == 5) field->setCardType(std::make_shared<UnknownCard>());
    if (kind % 7 == 6) field->setCardType(nullptr);
    return field;
}

// UTF-8 by the standard, where a NUL is a character like any other (GLib's check refuses it).
bool utf8(const std::string& text) {
    std::string withoutNul = text;
    for (char& c : withoutNul)
        if (c == '\0') c = ' ';
    return g_utf8_validate(withoutNul.data(), static_cast<gssize>(withoutNul.size()), nullptr);
}

std::int64_t utf16Length(const std::string& text) {
    std::int64_t units = 0;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
        units += static_cast<unsigned char>(*p) >= 0xF0 ? 2 : 1;
    return units;
}

void checkField(const platform::TextField& field) {
    const std::string& text = field.text();
    FUZZ_CHECK(utf8(text));
    FUZZ_CHECK(field.textLength() == utf16Length(text));
    if (auto range = field.selectedRange()) {
        FUZZ_CHECK(range->location >= 0 && range->length >= 0);
        FUZZ_CHECK(range->location + range->length <= field.textLength());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    if (size == 0) return 0;
    auto window = std::make_shared<platform::Window>();
    window->makeKeyAndVisible();
    auto field = make(data[0]);
    window->addSubview(field);

    // Steps: a byte whose low two bits pick the step; type and paste take a length byte and that many
    // bytes of text, select takes a location and a length byte.
    std::size_t at = 1;
    int steps = 0;
    while (at < size && steps++ < 256) {
        const std::uint8_t op = data[at++];
        switch (op & 3) {
            case 0:
            case 1: {
                std::size_t length = at < size ? data[at++] : 0;
                length = std::min(length, size - at);
                const std::string text(reinterpret_cast<const char*>(data + at), length);
                at += length;
                if ((op & 3) == 0) field->typeText(text);
                else field->paste(text);
                break;
            }
            case 2: field->deleteBackward(); break;
            case 3: {
                const std::int64_t location = at < size ? data[at++] : 0;
                const std::int64_t length = at < size ? data[at++] : 0;
                // Mostly inside the text, now and then past it.
                const std::int64_t span = field->textLength() + 2;
                field->selectRange(location % span - (op & 4 ? 1 : 0), length % span);
                break;
            }
        }
        checkField(*field);
    }
    window->endEditing(true);
    return 0;
}
