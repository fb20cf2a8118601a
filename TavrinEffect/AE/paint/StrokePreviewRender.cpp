/*
 * Renders one row of an open stroke's preview into the float destination. ConvertFramePaintLine
 * checks that a grid and a destination exist, then builds a per-row TavrinFramePaintRender. Its
 * RenderLine walks the row's columns and steps a grid index alongside them. For each column it
 * picks one of three outputs: the transparent source where no sample lies, the glue colour, or a
 * pixel from RenderPixel. RenderPixel's result follows the draw operation and whether the preview
 * is composited over the input. The row object keeps the current column in m_column, so the
 * helpers read it rather than taking it as an argument.
 */
#include "StrokePreviewRender.h"

#include "PixelIO.h"
#include "brush/Tavrin_brush_services.h"

namespace tavrin {
namespace {

// The drawMode value for which every painted pixel shows kPreviewGlueColour instead of the
// sample's colour.
constexpr int32_t kGlueDrawMode = 2;

// The preview's working record of one row.
class TavrinFramePaintRender {
  public:
    TavrinFramePaintRender(const LineRenderInfo& info, int32_t row) : m_info(info), m_row(row) {}

    void RenderLine();

  private:
    PF_PixelFloat RenderPixel(const TavrinSampleBasicData& sample) const;
    PF_PixelFloat ConvertPixelOriginal() const;
    PF_PixelFloat Checker(float s) const;
    PF_PixelFloat* DestinationRow() const {
        const FramePaintTarget& d = m_info.destination;
        // Steps by rowBytes rather than by pixels, since a world's rows may be padded.
        return reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(d.data) + m_row * d.rowBytes);
    }

    const LineRenderInfo& m_info;
    const int32_t m_row;
    int32_t m_column = 0;
    // All zero, so wherever the code falls back to it the pixel is fully transparent.
    const PF_PixelFloat m_source{};  // no source world: unpainted pixels become transparent
    const float m_opacity = 1.0f;
};

template <class Pixel>
PF_PixelFloat LoadAt(const FramePaintTarget& world, int32_t x, int32_t y) {
    // The row offset is taken in 64 bits before it is added to the base pointer; PixelIO then
    // converts the pixel to float.
    const char* row = static_cast<const char*>(world.data) + int64_t(y) * world.rowBytes;
    return PixelIO<Pixel>::Load(reinterpret_cast<const Pixel*>(row)[x]);
}

PF_PixelFloat TavrinFramePaintRender::ConvertPixelOriginal() const {
    const FramePaintTarget& bg = m_info.background;
    // No background, or a column or row outside it, yields a transparent zero pixel rather than a
    // read out of bounds.
    if (bg.data == nullptr || m_column < 0 || m_row < 0 || m_column >= bg.width || m_row >= bg.height) {
        return PF_PixelFloat{};
    }
    // Depth 1 is read as 8-bit and 2 as 16-bit; any other value is read as float.
    switch (bg.depth) {
        case 1:
            return LoadAt<PF_Pixel>(bg, m_column, m_row);
        case 2:
            return LoadAt<PF_Pixel16>(bg, m_column, m_row);
        default:
            return LoadAt<PF_PixelFloat>(bg, m_column, m_row);
    }
}

// Colour A where exactly one of the cell coordinates is even, B elsewhere; alpha s.
PF_PixelFloat TavrinFramePaintRender::Checker(float s) const {
    const int32_t d = m_info.checkerSize;
    // A checker size of 0 gives alpha 0, so erased pixels vanish instead of showing a pattern.
    if (d == 0) {
        return PF_PixelFloat{0.0f, m_source.red, m_source.green, m_source.blue};
    }
    // Example with d = 8: column 10 gives cell 1 (odd) and row 3 gives cell 0 (even); they differ,
    // so the pixel takes colour A.
    const bool xEven = (m_column / d) % 2 == 0;
    const bool yEven = (m_row / d) % 2 == 0;
    PF_PixelFloat out = xEven != yEven ? kPreviewCheckerA : kPreviewCheckerB;
    out.alpha = s;
    return out;
}

// Draw shows the sample's colour, restore the background, the removing operations the checkerboard (or,
// over the input, the pixel thinned); s = opacity x strength.
PF_PixelFloat TavrinFramePaintRender::RenderPixel(const TavrinSampleBasicData& sample) const {
    // The sample's alpha is its strength; with opacity 1, s equals that strength.
    const float s = m_opacity * sample.alpha;
    const bool over = m_info.compositeOverInput;
    const PF_PixelFloat& w = m_source;
    PF_PixelFloat out{};
    if (m_info.drawOperation == kDrawOpDraw) {
        const PF_PixelFloat colour{sample.weight, sample.red, sample.green, sample.blue};
        if (over) {
            CompositeNormal(colour, s, w, 1.0f, out);
        } else {
            out = PF_PixelFloat{s * sample.weight, sample.red, sample.green, sample.blue};
        }
    } else if (m_info.drawOperation == kDrawOpRestore) {
        if (over) {
            const PF_PixelFloat b = ConvertPixelOriginal();
            // A blend of the source and the background weighted by s. Because the source is zero,
            // this is s times the background: s = 0.25 over an opaque background gives alpha 0.25.
            out = {(1 - s) * w.alpha + s * b.alpha, (1 - s) * w.red + s * b.red,
                   (1 - s) * w.green + s * b.green, (1 - s) * w.blue + s * b.blue};
        } else {
            out = PF_PixelFloat{s * w.alpha, w.red, w.green, w.blue};
        }
    } else {
        // Over the input, removal thins the source's alpha by 1 - s; otherwise the checkerboard is
        // drawn at alpha s.
        out = over ? PF_PixelFloat{(1 - s) * w.alpha, w.red, w.green, w.blue} : Checker(s);
    }
    return out;
}

void TavrinFramePaintRender::RenderLine() {
    const FramePaintGridInfo& grid = m_info.grid;
    // Rows outside the destination are skipped, so a row driver may ask for any line.
    if (m_row > grid.height || m_row < 0 || m_row >= m_info.destination.height) {
        return;
    }
    const int32_t columns = grid.width / grid.scanXStep;
    const bool hasBackground = m_info.background.data != nullptr;
    const int64_t originX = hasBackground ? m_info.background.originX : 0;
    const int64_t originY = hasBackground ? m_info.background.originY : 0;
    // Grid index of the first column. Example: width 100, yStep 1, xStep 1, row 2, firstColumn 5,
    // no background: 2 × 100 + 5 = 205. The background's origin shifts the index only when a
    // background exists.
    int64_t place = (m_row + originY) * grid.width * grid.yStep + (m_info.firstColumn + originX) * grid.xStep;
    PF_PixelFloat* out = DestinationRow();
    // Clamped to the destination's width, so endColumn never writes past the row.
    const int32_t end = std::min(m_info.endColumn, m_info.destination.width);
    for (m_column = m_info.firstColumn; m_column < end; ++m_column, place += grid.xStep) {
        const TavrinSampleBasicData* sample = nullptr;
        // Columns beyond width / scanXStep, or indices the grid does not contain, count as
        // unpainted.
        if (m_column < columns && grid.Contains(place)) {
            sample = m_info.previewGrid[place - grid.basePlace];
        }
        if (sample == nullptr) {
            out[m_column] = m_source;
        } else if (m_info.drawMode == kGlueDrawMode) {
            PF_PixelFloat glue = kPreviewGlueColour;
            if (m_info.compositeOverInput) {
                // Over the input, the glue colour is laid over the source at the sample's
                // strength; otherwise it is shown opaque.
                CompositeNormal(kPreviewGlueColour, sample->alpha, m_source, 1.0f, glue);
            }
            out[m_column] = glue;
        } else {
            out[m_column] = RenderPixel(*sample);
        }
    }
}

}  // namespace

int ConvertFramePaintLine(const LineRenderInfo& info, int32_t line) {
    if (info.previewGrid == nullptr || info.destination.data == nullptr) {
        return 0;
    }
    // line counts from firstRow; the result is 0 whether or not anything was drawn.
    TavrinFramePaintRender(info, info.firstRow + line).RenderLine();
    return 0;
}

}  // namespace tavrin
