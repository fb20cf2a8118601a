// The brush gallery's state in an instance's session block: which brush is selected, the gallery
// colour and the brush parameters of every brush the instance has used.
#pragma once

#include <cstdint>
#include <map>

#include "BrushParams.h"

namespace tavrin {

/// The gallery colour: straight floats 0..1, red, green, blue, alpha. Stands in for the user
/// interface's colour record, which has the same four floats in the same order.
struct GalleryColor {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;

    bool operator==(const GalleryColor&) const = default;
};

/// The gallery member of a session block. A new one selects no brush, has stamp 0, a white
/// opaque colour and no records.
struct GalleryData {
    uint64_t selectedBrushUID = 0;  ///< 0: the colour brush
    uint64_t galleryStamp = 0;      ///< renewed whenever the selection, the records or the colour change
    GalleryColor brushColor;
    std::map<uint64_t, BrushParams> brushParams;  ///< by brush identifier, in ascending order

    bool operator==(const GalleryData&) const = default;
};

}  // namespace tavrin
