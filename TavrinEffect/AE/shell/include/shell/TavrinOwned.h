#pragma once

#include <memory>
#include <type_traits>
#include <utility>

/// Deleter chosen where the object is made, so an owner can be declared, moved and destroyed where
/// only a forward declaration of `T` is seen (the global data names types of later subsystems).
template <class T>
struct TavrinDeleter {
    void (*destroy)(T*) = nullptr;
    void operator()(T* object) const {
        if (destroy) destroy(object);
    }
};

/// Sole owner of one `T`; null by default.
template <class T>
using TavrinOwned = std::unique_ptr<T, TavrinDeleter<T>>;

/// Makes a `Made` (a `T` or a class derived from it) owned by a `TavrinOwned<T>`; must be called where
/// both are complete.
template <class T, class Made, class... Args>
requires std::is_base_of_v<T, Made> TavrinOwned<T> MakeTavrinOwned(Args&&... args) {
    return TavrinOwned<T>(new Made(std::forward<Args>(args)...),
                          TavrinDeleter<T>{[](T* object) { delete static_cast<Made*>(object); }});
}

/// Makes a `T` owned by a `TavrinOwned`; must be called where `T` is complete.
template <class T, class... Args>
TavrinOwned<T> MakeTavrinOwned(Args&&... args) {
    return TavrinOwned<T>(new T(std::forward<Args>(args)...),
                          TavrinDeleter<T>{[](T* object) { delete object; }});
}
