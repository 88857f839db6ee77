#include "Controllers/PageScript.h"

#include <exception>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "Util/FrameworkBundle.h"

namespace obrix {

std::optional<std::string> readPageScript(const std::function<void(const std::optional<std::string>&)>& foundAt) {
    try {
        auto bundle = frameworkClassBundle();
        auto path = bundle ? bundle->pathForResource("JSCallback", "js") : std::nullopt;
        if (foundAt) foundAt(path);
        if (!path) return std::nullopt;
        std::ifstream file(*path, std::ios::binary);
        if (!file) return std::nullopt;
        std::ostringstream content;
        content << file.rdbuf();
        if (file.bad()) return std::nullopt;
        std::string script = content.str();
        if (!g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) return std::nullopt;
        return script;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace obrix
