#pragma once

#include <optional>
#include <string>
#include <typeinfo>

namespace obrix {

// The demangled class name without namespaces ("PaymentScheme").
std::string unqualifiedClassName(const std::type_info& type);

// "<ClassName: 0x…>" for log lines: an object's type and identity, never its field values; "(null)" for none.
std::string describeObject(const void* identity, const std::type_info& type);

// The text itself, or "(null)" for none.
inline std::string textOrNull(const std::optional<std::string>& value) { return value.value_or("(null)"); }

template <class T>
std::string describe(const T* object) {
    if (!object) return "(null)";
    if constexpr (std::is_polymorphic_v<T>)
        return describeObject(dynamic_cast<const void*>(object), typeid(*object));
    else
        return describeObject(object, typeid(T));
}

}  // namespace obrix
