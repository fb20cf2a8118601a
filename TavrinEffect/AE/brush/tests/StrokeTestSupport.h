// A headless painter for the stroke engine tests: a raster, a handler and a stroke fed from points.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "brush/StrokeRasterizationHandler.h"
#include "brush/StrokeReplay.h"

// A pen sample as the tests write it; pressure defaults to 1, so a point given as {x, y} presses
// fully.
struct PenPoint {
    float x, y, pressure = 1;
};

// A hard round tip: hardness 1 with the hardness radius equal to the radius, spacing 25 unless
// given, and three distinct channel values (1, 0.5, 0.25).
inline StrokeRasterizeBrushParams RoundBrush(float radius, float spacing = 25) {
    StrokeRasterizeBrushParams p;
    p.radius = radius;
    p.hardness = 1;
    p.hardnessRadius = radius;
    p.spacing = spacing;
    p.colorR = 1;
    p.colorG = 0.5f;
    p.colorB = 0.25f;
    return p;
}

struct Painter {
    TextureInfo raster;
    StrokeRasterizationHandler handler;
    TavrinStrokeRenderData renderData;
    std::vector<StampPlacement> stamps;

    Painter(int width, int height, const StrokeRasterizeBrushParams& params, int workers = 1,
            const TextureInfo* texture = nullptr)
        : raster(width, height), handler(workers) {
        handler.SetBrushParameters(params, texture);
        handler.SetBuffers(&raster);
        // The lambda holds this, so each stamp the handler reports lands in this object's vector
        // only while it stays at this address.
        handler.SetStampObserver([this](const StampPlacement& s) { stamps.push_back(s); });
    }

    // Samples are spaced 8 ms apart from time 0, so three points get 0, 0.008 and 0.016, each with
    // the button down and the pen marked valid.
    static std::vector<OX_PointerSampleData> Samples(std::initializer_list<PenPoint> points) {
        std::vector<OX_PointerSampleData> samples;
        double t = 0;
        for (const PenPoint& p : points) {
            OX_PointerSampleData s{};
            s.time = t;
            t += 0.008;
            s.x = p.x;
            s.y = p.y;
            s.pressure = p.pressure;
            s.buttonDown = s.penValid = s.penFlag = true;
            samples.push_back(s);
        }
        return samples;
    }

    void Stroke(const std::vector<OX_PointerSampleData>& samples, int perCycle = 1) {
        // Each stroke starts from an empty render record; the raster and the collected stamps
        // carry over between strokes.
        renderData = TavrinStrokeRenderData{};
        ReplayStroke(handler, samples, renderData, perCycle);
    }

    // Checks every pixel and returns true at the first NaN in any of the four channels.
    bool AnyNaN() const {
        for (int y = 0; y < raster.Height(); ++y)
            for (int x = 0; x < raster.Width(); ++x) {
                const PF_PixelFloat& p = raster.At(x, y);
                if (std::isnan(p.alpha) || std::isnan(p.red) || std::isnan(p.green) || std::isnan(p.blue))
                    return true;
            }
        return false;
    }
};
