#pragma once

#include <memory>
#include <string>

namespace obrix::platform {

// The root of the platform's objects: shared ownership, identity and a class name for dumps.
// Objects are made with std::make_shared; back-pointers to an object are weak.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // This object as a T, or nothing when it is not one (or is not owned by a shared_ptr yet).
    template <class T>
    std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(weak_from_this().lock());
    }
    template <class T>
    std::shared_ptr<const T> sharedAs() const {
        return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
    }

    // The dynamic class name without namespaces ("PaymentModalViewController").
    std::string className() const;
};

}  // namespace obrix::platform
