#include "ToolIconArt.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "foundation/OX_InputFile.h"
#include "shell/TavrinToolIcons.h"

namespace {

// Every pictogram is drawn in a unit square; the icon's side scales it.
struct Colour {
    double r, g, b;
};

constexpr Colour kInk{0.93, 0.93, 0.90};
constexpr Colour kShade{0.10, 0.10, 0.10};
constexpr Colour kPaint{0.96, 0.38, 0.18};   // frame paint
constexpr Colour kGlue{0.30, 0.86, 0.62};    // glimmet paint, glued to its surface
constexpr Colour kEraser{0.95, 0.62, 0.72};  // the rubber end of the eraser
constexpr Colour kDanger{0.92, 0.26, 0.24};  // what deletes
constexpr Colour kBolt{1.00, 0.84, 0.22};
constexpr Colour kPast{1.00, 0.60, 0.20};  // the onion skin's tints
constexpr Colour kFuture{0.32, 0.62, 1.00};

constexpr double kPi = 3.14159265358979323846;

void SetColour(cairo_t* cr, const Colour& c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double width, const Colour& c) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_width(cr, width);
    SetColour(cr, c);
    cairo_stroke(cr);
}

struct Point {
    double x, y;
};

void FillPolygon(cairo_t* cr, std::initializer_list<Point> corners, const Colour& c) {
    for (const Point& p : corners) cairo_line_to(cr, p.x, p.y);  // the first line_to starts the path
    cairo_close_path(cr);
    SetColour(cr, c);
    cairo_fill(cr);
}

// The button face: a dark rounded tile, lighter at the top.
void Tile(cairo_t* cr) {
    RoundedRect(cr, 0.03, 0.03, 0.94, 0.94, 0.16);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.34, 0.34, 0.35);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.20, 0.20, 0.21);
    cairo_set_source(cr, face);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    cairo_set_line_width(cr, 0.04);
    SetColour(cr, kShade);
    cairo_stroke(cr);
}

// A round brush lying from the upper right to the lower left, its tip and a painted curve in `tip`.
void Brush(cairo_t* cr, const Colour& tip) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Line(cr, 0.80, 0.20, 0.55, 0.45, 0.10, kInk);
    Line(cr, 0.55, 0.45, 0.47, 0.53, 0.13, {0.62, 0.62, 0.64});
    cairo_move_to(cr, 0.50, 0.50);
    cairo_curve_to(cr, 0.42, 0.56, 0.34, 0.62, 0.24, 0.76);
    cairo_curve_to(cr, 0.38, 0.72, 0.46, 0.64, 0.50, 0.50);
    SetColour(cr, tip);
    cairo_fill(cr);
    cairo_move_to(cr, 0.16, 0.86);
    cairo_curve_to(cr, 0.30, 0.80, 0.44, 0.92, 0.62, 0.84);
    cairo_set_line_width(cr, 0.06);
    cairo_stroke(cr);
}

// An eraser block tilted at 45 degrees, its rubber end down to the left.
void Eraser(cairo_t* cr, const Colour& rubber) {
    cairo_save(cr);
    cairo_translate(cr, 0.52, 0.46);
    cairo_rotate(cr, -kPi / 4);
    RoundedRect(cr, -0.30, -0.13, 0.38, 0.26, 0.04);
    SetColour(cr, rubber);
    cairo_fill(cr);
    RoundedRect(cr, 0.04, -0.13, 0.26, 0.26, 0.04);
    SetColour(cr, kInk);
    cairo_fill(cr);
    cairo_restore(cr);
    Line(cr, 0.14, 0.84, 0.58, 0.84, 0.05, kInk);
}

// A matte: a disc half opaque, half clear.
void Matte(cairo_t* cr) {
    cairo_arc(cr, 0.5, 0.5, 0.30, kPi / 2, 3 * kPi / 2);
    cairo_close_path(cr);
    SetColour(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, 0.5, 0.5, 0.30, -kPi / 2, kPi / 2);
    cairo_close_path(cr);
    SetColour(cr, kShade);
    cairo_fill(cr);
    cairo_arc(cr, 0.5, 0.5, 0.30, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.05);
    SetColour(cr, kInk);
    cairo_stroke(cr);
}

// A curved surface patch drawn as a warped grid: what glimmet paint is glued to.
void Surface(cairo_t* cr, double x, double y, double w, double h, double alpha = 0.75) {
    constexpr int kLines = 4;
    SetColour(cr, kGlue, alpha);
    cairo_set_line_width(cr, 0.035);
    for (int i = 0; i < kLines; ++i) {
        const double t = double(i) / (kLines - 1);
        cairo_move_to(cr, x, y + t * h);
        cairo_curve_to(cr, x + w / 3, y + t * h - 0.08, x + 2 * w / 3, y + t * h - 0.08, x + w, y + t * h);
        cairo_move_to(cr, x + t * w, y - 0.06 * std::sin(t * kPi));
        cairo_line_to(cr, x + t * w, y + h - 0.06 * std::sin(t * kPi));
    }
    cairo_stroke(cr);
}

// Four arrows on the diagonals, pointing out of the centre or into it.
void DiagonalArrows(cairo_t* cr, bool outward) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const double dx = (quadrant % 2 == 0) ? -1 : 1;
        const double dy = (quadrant < 2) ? -1 : 1;
        const double from = outward ? 0.12 : 0.34;
        const double to = outward ? 0.34 : 0.14;
        const double tipX = 0.5 + dx * to;
        const double tipY = 0.5 + dy * to;
        Line(cr, 0.5 + dx * from, 0.5 + dy * from, tipX, tipY, 0.06, kInk);
        const double back = outward ? -0.12 : 0.12;
        Line(cr, tipX, tipY, tipX + dx * back, tipY, 0.06, kInk);
        Line(cr, tipX, tipY, tipX, tipY + dy * back, 0.06, kInk);
    }
}

// Two surface patches with the seam between them sewn by cross stitches.
void Stitch(cairo_t* cr) {
    Surface(cr, 0.12, 0.22, 0.30, 0.56, 0.6);
    Surface(cr, 0.58, 0.22, 0.30, 0.56, 0.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        const double y = 0.26 + i * 0.18;
        Line(cr, 0.38, y, 0.62, y + 0.12, 0.05, kInk);
        Line(cr, 0.62, y, 0.38, y + 0.12, 0.05, kInk);
    }
}

// A film frame: an outlined picture with perforations along both sides.
void FilmFrame(cairo_t* cr) {
    RoundedRect(cr, 0.14, 0.20, 0.72, 0.60, 0.05);
    cairo_set_line_width(cr, 0.06);
    SetColour(cr, kInk);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
        const double y = 0.27 + i * 0.17;
        cairo_rectangle(cr, 0.19, y, 0.07, 0.09);
        cairo_rectangle(cr, 0.74, y, 0.07, 0.09);
    }
    cairo_fill(cr);
}

void Cross(cairo_t* cr, double cx, double cy, double half, const Colour& c) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Line(cr, cx - half, cy - half, cx + half, cy + half, 0.08, c);
    Line(cr, cx + half, cy - half, cx - half, cy + half, 0.08, c);
}

// A waste bin, its lid slightly raised.
void Bin(cairo_t* cr) {
    FillPolygon(cr, {{0.26, 0.34}, {0.74, 0.34}, {0.68, 0.86}, {0.32, 0.86}}, kInk);
    Line(cr, 0.20, 0.26, 0.80, 0.22, 0.07, kInk);
    Line(cr, 0.44, 0.18, 0.58, 0.17, 0.07, kInk);
    for (int i = 0; i < 3; ++i) Line(cr, 0.40 + i * 0.10, 0.42, 0.40 + i * 0.10, 0.78, 0.04, kShade);
}

void Drop(cairo_t* cr, double cx, double cy, double r, const Colour& c) {
    cairo_move_to(cr, cx, cy - 2.2 * r);
    cairo_curve_to(cr, cx + 0.3 * r, cy - 1.2 * r, cx + r, cy - 0.6 * r, cx + r, cy);
    cairo_arc(cr, cx, cy, r, 0, kPi);
    cairo_curve_to(cr, cx - r, cy - 0.6 * r, cx - 0.3 * r, cy - 1.2 * r, cx, cy - 2.2 * r);
    SetColour(cr, c);
    cairo_fill(cr);
}

// Fast preview: a lightning bolt.
void Bolt(cairo_t* cr) {
    FillPolygon(cr, {{0.58, 0.10}, {0.26, 0.54}, {0.48, 0.54}, {0.40, 0.90}, {0.74, 0.42}, {0.52, 0.42}},
                kBolt);
}

// The onion skin: the past frame (orange) and the future one (blue) behind the current one.
void Onion(cairo_t* cr) {
    const Colour layers[] = {kPast, kFuture, kInk};
    for (int i = 0; i < 3; ++i) {
        RoundedRect(cr, 0.14 + i * 0.14, 0.14 + i * 0.14, 0.44, 0.44, 0.06);
        SetColour(cr, layers[i], i == 2 ? 1.0 : 0.85);
        cairo_fill_preserve(cr);
        SetColour(cr, kShade);
        cairo_set_line_width(cr, 0.03);
        cairo_stroke(cr);
    }
}

// A circular arrow, turning clockwise, its head at the end of the arc.
void Refresh(cairo_t* cr) {
    constexpr double kCx = 0.5, kCy = 0.52, kRadius = 0.26, kEnd = 1.45 * kPi;
    cairo_arc(cr, kCx, kCy, kRadius, -kPi / 3, kEnd);
    cairo_set_line_width(cr, 0.09);
    SetColour(cr, kInk);
    cairo_stroke(cr);
    const double x = kCx + kRadius * std::cos(kEnd), y = kCy + kRadius * std::sin(kEnd);
    const double tx = -std::sin(kEnd), ty = std::cos(kEnd);  // the arc's direction at its end
    FillPolygon(
        cr, {{x + 0.16 * tx, y + 0.16 * ty}, {x + 0.13 * ty, y - 0.13 * tx}, {x - 0.13 * ty, y + 0.13 * tx}},
        kInk);
}

// A paint bucket tipped to the right, pouring a drop.
void Bucket(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, 0.44, 0.56);
    cairo_rotate(cr, -kPi / 6);
    cairo_scale(cr, 0.85, 0.85);
    FillPolygon(cr, {{-0.24, -0.18}, {0.24, -0.18}, {0.19, 0.26}, {-0.19, 0.26}}, kInk);
    cairo_arc(cr, 0, -0.18, 0.24, kPi, 2 * kPi);
    cairo_set_line_width(cr, 0.05);
    cairo_stroke(cr);
    cairo_rectangle(cr, -0.24, -0.21, 0.48, 0.07);
    SetColour(cr, kPaint);
    cairo_fill(cr);
    cairo_restore(cr);
    Drop(cr, 0.78, 0.74, 0.08, kPaint);
}

// The pictogram of each icon, after the tile.
void DrawPaint(cairo_t* cr) {
    Brush(cr, kPaint);
}
void DrawErase(cairo_t* cr) {
    Eraser(cr, kEraser);
}
void DrawGlimmet(cairo_t* cr) {
    Surface(cr, 0.14, 0.22, 0.72, 0.56, 0.45);
    Brush(cr, kGlue);
}
void DrawGlimmetErase(cairo_t* cr) {
    Surface(cr, 0.14, 0.22, 0.72, 0.56, 0.45);
    Eraser(cr, kGlue);
}
void DrawContract(cairo_t* cr) {
    Surface(cr, 0.36, 0.36, 0.28, 0.28);
    DiagonalArrows(cr, false);
}
void DrawExpand(cairo_t* cr) {
    Surface(cr, 0.36, 0.36, 0.28, 0.28);
    DiagonalArrows(cr, true);
}
void DrawClearFrame(cairo_t* cr) {
    FilmFrame(cr);
    Cross(cr, 0.5, 0.5, 0.12, kDanger);
}
void DrawDeletePaint(cairo_t* cr) {
    Bin(cr);
    Drop(cr, 0.5, 0.66, 0.09, kPaint);
}
void DrawDeleteGlimmet(cairo_t* cr) {
    Bin(cr);
    Surface(cr, 0.38, 0.48, 0.24, 0.28, 1.0);
}
void DrawGlimmetAll(cairo_t* cr) {
    RoundedRect(cr, 0.14, 0.18, 0.72, 0.64, 0.05);
    cairo_set_line_width(cr, 0.06);
    SetColour(cr, kInk);
    cairo_stroke(cr);
    Surface(cr, 0.24, 0.30, 0.52, 0.40, 1.0);
}
void DrawGlimmetVideo(cairo_t* cr) {
    FilmFrame(cr);
    Surface(cr, 0.32, 0.32, 0.36, 0.36, 1.0);
}

using IconArt = void (*)(cairo_t*);

// By icon number, in the order of the icon table's file names.
constexpr std::array<IconArt, kToolIconCount> kIconArt = {{
    DrawPaint,          // tool_paint_ecw
    DrawErase,          // tool_erase_ecw
    Matte,              // tool_matte_ecw
    DrawGlimmet,        // tool_glimmet_ecw
    DrawGlimmetErase,   // tool_glimmet_erase_ecw
    DrawPaint,          // tool_paint_comp
    DrawErase,          // tool_erase_comp
    Matte,              // tool_matte_comp
    DrawGlimmet,        // tool_glimmet_comp
    DrawGlimmetErase,   // tool_glimmet_erase_comp
    DrawContract,       // tool_glimmet_contract_ecw
    DrawExpand,         // tool_glimmet_expand_ecw
    Stitch,             // tool_glimmet_stitch_ecw
    DrawClearFrame,     // tool_clear_frame_comp
    DrawDeletePaint,    // tool_delete_paint_comp
    DrawDeleteGlimmet,  // tool_delete_glimmet_comp
    Bolt,               // tool_draw_mode_comp
    Onion,              // tool_onion_toggle_comp
    Refresh,            // tool_refresh_comp
    DrawGlimmetAll,     // tool_glimmet_all_comp
    DrawGlimmetVideo,   // tool_glimmet_video_comp
    Bucket,             // fill_comp
}};

IconArt ArtOf(int index) {
    if (index < 0 || index >= kToolIconCount)
        throw std::out_of_range("no tool icon " + std::to_string(index));
    return kIconArt[static_cast<size_t>(index)];
}

cairo_status_t AppendToFile(void* file, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(file)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Owns one icon's surface and its context.
class IconCanvas {
  public:
    explicit IconCanvas(int side)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side)),
          m_cr(cairo_create(m_surface)) {}
    ~IconCanvas() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    IconCanvas(const IconCanvas&) = delete;
    IconCanvas& operator=(const IconCanvas&) = delete;
    cairo_t* Context() const { return m_cr; }
    // Encoded in memory, then put in place whole: a failed write leaves the icon that stood there (a FIFO
    // or a folder in its place is refused before anything is written).
    bool WritePng(const std::string& path) const {
        std::string file;
        cairo_surface_flush(m_surface);
        const cairo_status_t status = cairo_surface_write_to_png_stream(m_surface, AppendToFile, &file);
        return status == CAIRO_STATUS_SUCCESS &&
               ReplaceWhole(path, file.data(), file.size()) == WholeFileWrite::kWritten;
    }

  private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

}  // namespace

void DrawToolIcon(cairo_t* cr, int index) {
    const IconArt draw = ArtOf(index);
    const int side = ToolIconSide(index);
    cairo_save(cr);
    cairo_scale(cr, side, side);
    Tile(cr);
    draw(cr);
    cairo_restore(cr);
}

std::string WriteToolIcons(const std::string& folder) {
    for (int index = 0; index < kToolIconCount; ++index) {
        IconCanvas canvas(ToolIconSide(index));
        DrawToolIcon(canvas.Context(), index);
        const std::string path = ToolIconPath(folder, index);
        if (!canvas.WritePng(path)) return path;
    }
    return {};
}
