// The Windows image layer's own calls beside the shared ones of ui/OXLD_Images.h: new GDI+ bitmaps and
// the reading of a bitmap's pixels into host order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/OX_GdiplusSession.h"
#include "ui/OXLD_Images.h"

/// A new GDI+ bitmap that keeps GDI+ started while it lives; null when GDI+ cannot start.
OX_ImageRef OX_NewPlatformBitmap(int width, int height);

/// Pixels in host order (alpha, red, green, blue bytes), row by row, `width` × `height`.
struct OX_HostPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

/// The image's straight pixels inside (0, 0)–(rect.right, rect.bottom), in host order. A rectangle
/// larger than the image is cut to the image; a failed lock (the bitmap locked elsewhere, say) gives no
/// pixels (size 0) instead of reading through a lock that was never granted.
OX_HostPixels OX_DrawPlatformImage(const OX_Rect& rect, Gdiplus::Bitmap& image);
