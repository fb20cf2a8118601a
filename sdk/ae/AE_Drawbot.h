// The host's drawing suites (DRAWBOT): a drawing reference gives a supplier, which makes pens, brushes,
// fonts, paths and images, and a surface, on which they are drawn. Every object a supplier makes is given
// back with ReleaseObject.
#pragma once

#include "ae/AE_Types.h"

struct _DRAWBOT_DrawRef;
struct _DRAWBOT_SupplierRef;
struct _DRAWBOT_SurfaceRef;
struct _DRAWBOT_ObjectRef;
using DRAWBOT_DrawRef = _DRAWBOT_DrawRef*;
using DRAWBOT_SupplierRef = _DRAWBOT_SupplierRef*;
using DRAWBOT_SurfaceRef = _DRAWBOT_SurfaceRef*;
/// Pens, brushes, fonts, paths and images are all objects of the supplier.
using DRAWBOT_ObjectRef = _DRAWBOT_ObjectRef*;
using DRAWBOT_PenRef = DRAWBOT_ObjectRef;
using DRAWBOT_BrushRef = DRAWBOT_ObjectRef;
using DRAWBOT_FontRef = DRAWBOT_ObjectRef;
using DRAWBOT_PathRef = DRAWBOT_ObjectRef;
using DRAWBOT_ImageRef = DRAWBOT_ObjectRef;

/// Straight (not premultiplied) colour, 0..1 per channel.
struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha;
};
struct DRAWBOT_PointF32 {
    float x, y;
};
struct DRAWBOT_RectF32 {
    float left, top, width, height;
};
struct DRAWBOT_Rect32 {
    A_long left, top, width, height;
};
/// 2D affine matrix: x' = mat[0][0]·x + mat[1][0]·y + mat[2][0], y' = mat[0][1]·x + mat[1][1]·y + mat[2][1].
struct DRAWBOT_MatrixF32 {
    float mat[3][3];
};

using DRAWBOT_PixelLayout = A_long;
enum : DRAWBOT_PixelLayout {
    /// Bytes blue, green, red, alpha; colour not multiplied by alpha.
    kDRAWBOT_PixelLayout_32BGR_Straight = 1,
    /// Bytes blue, green, red, alpha; colour multiplied by alpha.
    kDRAWBOT_PixelLayout_32BGR_Premul = 2,
};

using DRAWBOT_FillType = A_long;
enum : DRAWBOT_FillType {
    kDRAWBOT_FillType_EvenOdd = 0,
    kDRAWBOT_FillType_Winding = 1,
};

using DRAWBOT_TextAlignment = A_long;
enum : DRAWBOT_TextAlignment {
    kDRAWBOT_TextAlignment_Left = 0,
    kDRAWBOT_TextAlignment_Center = 1,
    kDRAWBOT_TextAlignment_Right = 2,
};

using DRAWBOT_TextTruncation = A_long;
enum : DRAWBOT_TextTruncation {
    kDRAWBOT_TextTruncation_None = 0,
    kDRAWBOT_TextTruncation_End = 1,
};

/// The drawing reference's supplier and surface.
struct DRAWBOT_DrawbotSuite1 {
    static constexpr const char* kName = "DRAWBOT Draw Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*GetSupplier)(DRAWBOT_DrawRef drawRef, DRAWBOT_SupplierRef* supplier);
    PF_Err (*GetSurface)(DRAWBOT_DrawRef drawRef, DRAWBOT_SurfaceRef* surface);
};

/// Makes the drawing objects.
struct DRAWBOT_SupplierSuite1 {
    static constexpr const char* kName = "DRAWBOT Supplier Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*NewPen)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* colour, float size,
                     DRAWBOT_PenRef* pen);
    PF_Err (*NewBrush)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* colour,
                       DRAWBOT_BrushRef* brush);
    PF_Err (*SupportsText)(DRAWBOT_SupplierRef supplier, PF_Boolean* supported);
    PF_Err (*GetDefaultFontSize)(DRAWBOT_SupplierRef supplier, float* size);
    PF_Err (*NewDefaultFont)(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* font);
    /// Copies the pixels: the buffer may go once the image exists.
    PF_Err (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, A_long width, A_long height, A_long rowBytes,
                                 DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* image);
    PF_Err (*NewPath)(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path);
    PF_Err (*SupportsPixelLayoutBGRA)(DRAWBOT_SupplierRef supplier, PF_Boolean* supported);
    PF_Err (*PrefersPixelLayoutBGRA)(DRAWBOT_SupplierRef supplier, PF_Boolean* prefers);
    PF_Err (*ReleaseObject)(DRAWBOT_ObjectRef object);
};

/// Draws on a surface; its state (transform, clip) can be pushed and popped.
struct DRAWBOT_SurfaceSuite1 {
    static constexpr const char* kName = "DRAWBOT Surface Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*PushStateStack)(DRAWBOT_SurfaceRef surface);
    PF_Err (*PopStateStack)(DRAWBOT_SurfaceRef surface);
    PF_Err (*PaintRect)(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* colour,
                        const DRAWBOT_RectF32* rect);
    PF_Err (*FillPath)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                       DRAWBOT_FillType fill);
    PF_Err (*FramePath)(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
    PF_Err (*Clip)(DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier, const DRAWBOT_Rect32* rect);
    PF_Err (*GetClipBounds)(DRAWBOT_SurfaceRef surface, DRAWBOT_Rect32* bounds);
    PF_Err (*Transform)(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix);
    PF_Err (*DrawString)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                         const A_u_short* text, const DRAWBOT_PointF32* origin,
                         DRAWBOT_TextAlignment alignment, DRAWBOT_TextTruncation truncation,
                         float truncationWidth);
    PF_Err (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                        float opacity);
    PF_Err (*Flush)(DRAWBOT_SurfaceRef surface);
};

/// Builds paths.
struct DRAWBOT_PathSuite1 {
    static constexpr const char* kName = "DRAWBOT Path Suite";
    static constexpr A_long kVersion = 1;

    PF_Err (*MoveTo)(DRAWBOT_PathRef path, float x, float y);
    PF_Err (*LineTo)(DRAWBOT_PathRef path, float x, float y);
    PF_Err (*BezierTo)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* c1, const DRAWBOT_PointF32* c2,
                       const DRAWBOT_PointF32* end);
    PF_Err (*AddRect)(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect);
    PF_Err (*AddArc)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* centre, float radius, float startAngle,
                     float sweep);
    PF_Err (*Close)(DRAWBOT_PathRef path);
};
