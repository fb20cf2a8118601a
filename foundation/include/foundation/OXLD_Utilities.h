// Identifiers, the wall clock and small text conversions of the maker's library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Seconds since the Unix epoch with the milliseconds in the fraction. The macOS bodies (POSIX here)
/// use the extended type, Windows the double.
#ifdef _WIN32
using OX_ClockSeconds = double;
#else
using OX_ClockSeconds = long double;
#endif

/// Room a decimal identifier needs: 20 digits and the terminating zero.
constexpr std::size_t kUID64TextSize = 21;
constexpr std::size_t kUID32TextSize = 11;

/// The wall clock (thread-safe). On every platform the value keeps all 64 bits of the millisecond count.
OX_ClockSeconds OX_GetSystemTimeAsSecondsWithMiliseconds();

/// A new 64-bit identifier: wall-clock milliseconds in bits 63..16, rand() & 0xFFFF in bits 15..0.
/// Shares the process's rand() state; the effect seeds it once at global setup.
std::uint64_t OX_GenerateUID64();

/// Writes the identifier as "%llu" and a terminating zero into text (kUID64TextSize bytes);
/// returns the count of characters written.
int OX_ConvertUID64ToString(std::uint64_t uid, char* text);

/// Parses base-10 text as strtoull does: no digits give 0, an overflowing number the largest value.
std::uint64_t OX_ConvertStringToUID64(const char* text);

/// A 32-bit identifier: seconds since 1 January 2000 (local time) plus rand(), modulo 2^32.
std::uint32_t OX_GenerateUID32();

/// Writes "%u" and a terminating zero into text (kUID32TextSize bytes); returns the count written.
int OX_ConvertUID32ToString(std::uint32_t uid, char* text);

/// Parses as atoi does and reinterprets the result as unsigned.
std::uint32_t OX_ConvertStringToUID32(const char* text);

/// The text a standard output stream writes for the pointer.
std::string ConvertPointerToStdString(const void* pointer);
