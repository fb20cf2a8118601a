// The headers that open an entity's payload buffer (and so its decoded data file), and the brush pixel.
// All fields are little-endian; the reserved word is written as 0 and ignored when read. The samples
// follow the header directly; every payload ends in 12 bytes that carry nothing.
// Readers of outside bytes go through ReadPaintPayload (PaintPayload.h); these structs describe the layout
// and serve code that fills a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

/// Frame paint and fill: samples of 40 or 48 bytes follow.
struct TavrinRasterPayloadHeader {
    int32_t reserved = 0;
    uint8_t headerFlag = 0;  ///< set by the brush engine when it makes the entity; kept by copies
    uint8_t unused[3] = {};
    int32_t width = 0;  ///< the layer's width and height in pixels
    int32_t height = 0;
    int32_t sampleCount = 0;
};

/// Glimmet paint: samples of 80 bytes follow.
struct TavrinGlimmetPayloadHeader {
    int32_t reserved = 0;
    uint8_t headerFlag = 0;
    uint8_t unused[3] = {};
    int32_t sampleCount = 0;
};

/// Brush: width × height pixels follow, row by row.
struct TavrinBrushPayloadHeader {
    int32_t reserved = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/// One brush pixel: straight float channels in the host's order.
struct TavrinBrushPixel {
    float alpha = 0.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

static_assert(sizeof(TavrinRasterPayloadHeader) == 20);
static_assert(offsetof(TavrinRasterPayloadHeader, headerFlag) == 4);
static_assert(offsetof(TavrinRasterPayloadHeader, width) == 8);
static_assert(offsetof(TavrinRasterPayloadHeader, height) == 12);
static_assert(offsetof(TavrinRasterPayloadHeader, sampleCount) == 16);

static_assert(sizeof(TavrinGlimmetPayloadHeader) == 12);
static_assert(offsetof(TavrinGlimmetPayloadHeader, headerFlag) == 4);
static_assert(offsetof(TavrinGlimmetPayloadHeader, sampleCount) == 8);

static_assert(sizeof(TavrinBrushPayloadHeader) == 12);
static_assert(offsetof(TavrinBrushPayloadHeader, width) == 4);
static_assert(offsetof(TavrinBrushPayloadHeader, height) == 8);

static_assert(sizeof(TavrinBrushPixel) == 16);
static_assert(offsetof(TavrinBrushPixel, red) == 4);

}  // namespace tavrin
