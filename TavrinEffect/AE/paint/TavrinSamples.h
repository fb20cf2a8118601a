// The sample records of stored paint. They are the unit of paint for the whole system: the brush engine
// writes them straight into an entity's payload buffer, the renderers and the glimmet mesh read them there,
// and data files carry them byte for byte. Every offset below is part of the data-file format.
//
// Colours are straight (not multiplied by alpha) floats in 0..1, in the order red, green, blue, alpha.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

/// One painted pixel of frame paint.
struct TavrinFrameSampleData {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    int16_t x = 0;               ///< pixel column at full resolution
    int16_t y = 0;               ///< pixel row at full resolution
    float coverage = 0.0f;       ///< the stroke's opacity here when it was grabbed; 0 when no colour
    int32_t operation = 0;       ///< draw operation of the stroke raster; the renderers do not read it
    float keepWeight = 0.0f;     ///< weight of the layer's own pixel
    float paintWeight = 0.0f;    ///< weight of the sample's colour
    float restoreWeight = 0.0f;  ///< weight of the layer's pixel that is always shown
};

/// One filled pixel of a fill.
struct TavrinFillSampleData {
    uint8_t unused0[16] = {};
    int16_t x = 0;
    int16_t y = 0;
    uint8_t unused20[8] = {};
    float weight = 0.0f;  ///< 1 minus the fill's mask value; lowered where paint covers the fill
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

/// The object an ID pass names at a pixel.
struct TavrinMaterialID {
    uint8_t flag = 0;  ///< 1 when an ID pass gave the colour
    uint8_t unused[3] = {};
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

/// One sample of glimmet (glued) paint.
struct TavrinGlimmetSampleData {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    int16_t cellX = 0;  ///< texture-map cell: the layer pixel where the paint was laid
    int16_t cellY = 0;
    float strength = 0.0f;
    int32_t operation = 0;  ///< 9 marks paint that takes its colour from the live layer
    float refX = 0.0f;      ///< reference position: the UV-pass colour at the cell, and w
    float refY = 0.0f;
    float refZ = 0.0f;
    float refW = 0.0f;
    float radius = 0.0f;
    float radiusSquared = 0.0f;
    TavrinMaterialID materialId;  ///< with idAlpha, handled as one 20-byte block
    float idAlpha = 0.0f;
    int32_t meshGroup = 0;  ///< the samples of one group form one mesh
    float distance = 0.0f;  ///< written on samples produced for rendering
};

static_assert(sizeof(TavrinFrameSampleData) == 40);
static_assert(offsetof(TavrinFrameSampleData, x) == 16);
static_assert(offsetof(TavrinFrameSampleData, y) == 18);
static_assert(offsetof(TavrinFrameSampleData, coverage) == 20);
static_assert(offsetof(TavrinFrameSampleData, operation) == 24);
static_assert(offsetof(TavrinFrameSampleData, keepWeight) == 28);
static_assert(offsetof(TavrinFrameSampleData, paintWeight) == 32);
static_assert(offsetof(TavrinFrameSampleData, restoreWeight) == 36);

static_assert(sizeof(TavrinFillSampleData) == 48);
static_assert(offsetof(TavrinFillSampleData, x) == 16);
static_assert(offsetof(TavrinFillSampleData, y) == 18);
static_assert(offsetof(TavrinFillSampleData, weight) == 28);
static_assert(offsetof(TavrinFillSampleData, red) == 32);
static_assert(offsetof(TavrinFillSampleData, alpha) == 44);

static_assert(sizeof(TavrinMaterialID) == 16);
static_assert(offsetof(TavrinMaterialID, red) == 4);

static_assert(sizeof(TavrinGlimmetSampleData) == 80);
static_assert(offsetof(TavrinGlimmetSampleData, cellX) == 16);
static_assert(offsetof(TavrinGlimmetSampleData, cellY) == 18);
static_assert(offsetof(TavrinGlimmetSampleData, strength) == 20);
static_assert(offsetof(TavrinGlimmetSampleData, operation) == 24);
static_assert(offsetof(TavrinGlimmetSampleData, refX) == 28);
static_assert(offsetof(TavrinGlimmetSampleData, refW) == 40);
static_assert(offsetof(TavrinGlimmetSampleData, radius) == 44);
static_assert(offsetof(TavrinGlimmetSampleData, radiusSquared) == 48);
static_assert(offsetof(TavrinGlimmetSampleData, materialId) == 52);
static_assert(offsetof(TavrinGlimmetSampleData, idAlpha) == 68);
static_assert(offsetof(TavrinGlimmetSampleData, meshGroup) == 72);
static_assert(offsetof(TavrinGlimmetSampleData, distance) == 76);

}  // namespace tavrin
