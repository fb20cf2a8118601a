// Basic types of the After Effects plug-in APIs, declared by us for the headless build.
#pragma once

#include <cstddef>
#include <cstdint>

using A_char = char;
using A_u_char = std::uint8_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_long64 = std::int64_t;
using A_u_longlong = std::uint64_t;
using A_Boolean = std::uint8_t;
using A_FpLong = double;
using A_FpShort = float;
using A_HandleSize = std::size_t;
using A_intptr_t = std::intptr_t;

using PF_Err = A_long;
using PF_Boolean = A_Boolean;
using PF_Fixed = A_long;
using PF_ParamIndex = A_long;

/// A host time: value / scale seconds.
struct A_Time {
    A_long value;
    A_u_long scale;
};

/// Host memory handle: a pointer to the block's address, valid while the handle is locked.
using PF_Handle = void**;

/// The host's reference to the calling effect instance, opaque to the plug-in.
struct PF_ProgressInfo;
using PF_ProgPtr = PF_ProgressInfo*;

/// The host's 4x4 double matrix: row-major, row vectors multiplied on the left, translation in row 3.
struct A_Matrix4 {
    A_FpLong mat[4][4];
};
static_assert(sizeof(A_Matrix4) == 128);

struct PF_Rect {
    A_long left, top, right, bottom;
};
using PF_UnionableRect = PF_Rect;

struct PF_Point {
    A_long h, v;
};

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

/// A four-character code with the first character in the highest byte (file types, signatures).
constexpr A_long AE_FourCharCode(const char (&text)[5]) {
    return static_cast<A_long>((A_u_long(A_u_char(text[0])) << 24) | (A_u_long(A_u_char(text[1])) << 16) |
                               (A_u_long(A_u_char(text[2])) << 8) | A_u_long(A_u_char(text[3])));
}

/// Packs an effect version the way the host reads it (major, minor, bug-fix, stage, build).
constexpr A_u_long PF_VERSION(A_u_long major, A_u_long minor, A_u_long bug, A_u_long stage, A_u_long build) {
    return (major << 19) | (minor << 15) | (bug << 11) | (stage << 9) | build;
}
constexpr A_u_long PF_Version_MAJOR(A_u_long v) {
    return (v >> 19) & 0x1FF;
}
constexpr A_u_long PF_Version_MINOR(A_u_long v) {
    return (v >> 15) & 0xF;
}
constexpr A_u_long PF_Version_BUGFIX(A_u_long v) {
    return (v >> 11) & 0xF;
}
constexpr A_u_long PF_Version_STAGE(A_u_long v) {
    return (v >> 9) & 0x3;
}
constexpr A_u_long PF_Version_BUILD(A_u_long v) {
    return v & 0x1FF;
}
