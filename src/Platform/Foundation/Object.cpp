/*
 * Turns an object's run-time type into a readable class name by demangling it, or keeps the
 * mangled name when that fails.
 */
#include <obrix/Platform/Foundation/Object.h>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace obrix::platform {

std::string Object::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Drop namespaces, but keep template arguments intact.
    auto cut = name.find('<');
    // The search stops at the first '<', so a::Box<b::Item> loses only "a::" and gives
    // Box<b::Item>.
    auto colon = name.rfind("::", cut == std::string::npos ? std::string::npos : cut);
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace obrix::platform
