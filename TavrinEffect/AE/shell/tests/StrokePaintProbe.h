// Looks at a frame-paint entity from a unit that cannot see the entity types (the brush engine's raster
// type shares their raster type's name).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct KeyInfo;

struct FramePaintProbe {
    bool found = false;
    int32_t sampleCount = 0;
    float firstRed = 0, firstAlpha = 0;
    double coverageSum = 0;     ///< the coverage of every sample added up
    float coverageAtPoint = 0;  ///< the coverage of the sample at the point asked for (0: none there)
    float redAtPoint = 0, greenAtPoint = 0, blueAtPoint = 0;
    float keepAtPoint = 0, restoreAtPoint = 0;  ///< the unpaint and restore weights there
    int32_t distinctColours = 0;                ///< colours told apart at 8 bits per channel
    bool fileDecodes = false;                   ///< its data file reads back through the data-file reader
    int32_t fileSampleCount = -1;               ///< the count in the file's payload header
    bool fileSamplesMatch = false;
    std::map<std::pair<int16_t, int16_t>, float>
        painted;  ///< the coverage of each painted pixel (x, y), from the file
};

/// The frame-paint entity `uid` of the call's store, after its data file was written.
/// `x`, `y`: a pixel whose sample's coverage is wanted.
FramePaintProbe ProbeFramePaint(KeyInfo& key, uint64_t uid, int16_t x = -1, int16_t y = -1);
