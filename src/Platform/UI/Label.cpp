/*
 * Creates labels that let touches through and writes their text as one quoted, escaped dump entry.
 */
#include "Platform/UI/Label.h"

namespace obrix::platform {

Label::Label() { userInteractionEnabled_ = false; }

Label::Label(Rect frame) : View(frame) { userInteractionEnabled_ = false; }

std::string Label::dumpDetails() const { return dumpText("text", text_); }

std::string dumpText(const std::string& name, const std::optional<std::string>& text) {
    if (!text) return "";
    std::string escaped;
    for (char c : *text) {
        // Backslashes are escaped as well, so a typed backslash followed by n stays distinct from
        // a line break.
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return " " + name + "=\"" + escaped + "\"";
}

}  // namespace obrix::platform
