#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Window.h>

#include "Platform/UI/TextField.h"

namespace obrix::test {

// One payer step on a field: type, delete backward, paste, or select a range.
struct Step {
    enum Kind { Type, Delete, Paste, Select } kind;
    std::string text;
    std::int64_t location = 0;
    std::int64_t length = 0;
};

inline Step type(std::string text) { return {Step::Type, std::move(text)}; }
inline Step del() { return {Step::Delete, {}}; }
inline Step paste(std::string text) { return {Step::Paste, std::move(text)}; }
inline Step select(std::int64_t location, std::int64_t length = 0) { return {Step::Select, {}, location, length}; }
// Each character of the text typed on its own.
inline std::vector<Step> typeEach(const std::string& text) {
    std::vector<Step> steps;
    for (char c : text) steps.push_back(type(std::string(1, c)));
    return steps;
}
inline std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline void run(platform::TextField& field, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        switch (step.kind) {
            case Step::Type: field.typeText(step.text); break;
            case Step::Delete: field.deleteBackward(); break;
            case Step::Paste: field.paste(step.text); break;
            case Step::Select: field.selectRange(step.location, step.length); break;
        }
    }
}

// The caret's offset, -1 for no selection (and -2 for a non-empty one).
inline std::int64_t caretOf(const platform::TextField& field) {
    auto range = field.selectedRange();
    if (!range) return -1;
    return range->length == 0 ? range->location : -2;
}

// A report's text for the log; long texts by their length, so rows stay short.
inline std::string shown(const std::string& text) {
    return text.size() > 24 ? "<" + std::to_string(text.size()) + " bytes>" : text;
}

inline std::string joined(const std::vector<std::string>& log) {
    std::string out;
    for (const auto& entry : log) out += (out.empty() ? "" : " ") + entry;
    return out;
}

inline std::string repeated(const std::string& entry, int times) {
    std::vector<std::string> log(static_cast<std::size_t>(times), entry);
    return joined(log);
}

// A key window on screen for the fields under test; editing ends with it.
struct Screen {
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    Screen() { window->makeKeyAndVisible(); }
    ~Screen() { window->endEditing(true); }
};

}  // namespace obrix::test
