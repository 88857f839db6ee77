/*
 * Builds the short type-and-address text used in log lines, demangling the runtime type name and
 * cutting off its namespaces.
 */
#include "Util/Describe.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace obrix {

std::string unqualifiedClassName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the mangled name, and copies the text before the malloc'd buffer is freed.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string describeObject(const void* identity, const std::type_info& type) {
    if (!identity) return "(null)";
    char address[32];
    std::snprintf(address, sizeof address, "%p", identity);
    return "<" + unqualifiedClassName(type) + ": " + address + ">";
}

}  // namespace obrix
