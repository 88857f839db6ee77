/*
 * Loads the page script from the framework's bundle and turns a missing resource, a failed read,
 * bad text or a standard exception into an empty result.
 */
#include "Controllers/PageScript.h"

#include <exception>
#include <utility>

#include <glib.h>

#include "Platform/Foundation/FileData.h"
#include "Util/FrameworkBundle.h"

namespace obrix {

std::optional<std::string> readPageScript(const std::function<void(const std::optional<std::string>&)>& foundAt) {
    try {
        auto bundle = frameworkClassBundle();
        auto path = bundle ? bundle->pathForResource("JSCallback", "js") : std::nullopt;
        if (foundAt) foundAt(path);
        if (!path) return std::nullopt;
        auto content = platform::fileContents(*path);
        if (!content) return std::nullopt;
        std::string script = std::move(*content);
        // With an explicit length the whole text is checked, and a zero byte inside it also counts
        // as invalid.
        if (!g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) return std::nullopt;
        return script;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace obrix
