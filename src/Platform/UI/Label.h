#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

enum TextAlignment : std::int32_t {
    TextAlignmentLeft = 0,
    TextAlignmentCenter = 1,
    TextAlignmentRight = 2,
    TextAlignmentJustified = 3,
    TextAlignmentNatural = 4,
};

// A text on screen. Takes no touches by default, so taps go to what lies beneath.
class Label : public View {
public:
    Label();
    explicit Label(Rect frame);

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    // Black unless set.
    std::shared_ptr<Color> textColor() const { return textColor_ ? textColor_ : Color::blackColor(); }
    void setTextColor(std::shared_ptr<Color> color) { textColor_ = std::move(color); }
    TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
    std::int64_t numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(std::int64_t lines) { numberOfLines_ = lines; }

    std::string dumpDetails() const override;
    void draw(Canvas& canvas) const override;

private:
    std::optional<std::string> text_;
    std::shared_ptr<Color> textColor_;
    TextAlignment textAlignment_ = TextAlignmentNatural;
    std::int64_t numberOfLines_ = 1;
};

// " text=\"...\"" for a dump, with quotes and line breaks escaped; "" for an absent text.
std::string dumpText(const std::string& name, const std::optional<std::string>& text);

}  // namespace obrix::platform
