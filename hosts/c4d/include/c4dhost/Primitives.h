// Polygon caches of the host's primitive generators, with UVW. Planes lie in the XY plane facing -z, UV
// (0, 0) at the top left (-x, +y), u to the right, v downwards.
#pragma once

#include <memory>

#include "c4d/c4d_nodes.h"

namespace c4dhost {

// Generator parameters.
inline constexpr Int32 PRIM_PLANE_WIDTH = 1100;
inline constexpr Int32 PRIM_PLANE_HEIGHT = 1101;
inline constexpr Int32 PRIM_CUBE_SIZE = 1100;
inline constexpr Int32 PRIM_SPHERE_RADIUS = 1110;
inline constexpr Int32 PRIM_SPHERE_SEGMENTS = 1111;
inline constexpr Int32 PRIM_SPHERE_PERFECT = 1113;

inline constexpr Int32 INSTANCEOBJECT_LINK = 1001;  // the linked object's name

/// The polygon object that a plane, cube or sphere generator stands for; null for other types.
std::unique_ptr<PolygonObject> BuildPrimitive(const BaseObject& generator);

/// The cache of an instance: the linked generator's or mesh's geometry with copies of its tags; null
/// when the link names no such object of the document.
std::unique_ptr<PolygonObject> BuildInstance(const BaseDocument& doc, const BaseObject& instance);

}  // namespace c4dhost
