// FNV-1a, 64 bits: a fast digest that tells files and texts apart (not a guard against a forger).
#pragma once

#include <cstdint>
#include <string_view>

namespace aehost {

inline constexpr std::uint64_t kFnv1aOffset = 14695981039346656037ull;

/// Folds `bytes` into `hash`; chain calls to digest several pieces as one.
inline std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aOffset) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    for (const char c : bytes) hash = (hash ^ std::uint8_t(c)) * kPrime;
    return hash;
}

}  // namespace aehost
