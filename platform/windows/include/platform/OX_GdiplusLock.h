// A scoped lock on a GDI+ bitmap's pixels in 32-bit ARGB (bytes blue, green, red, alpha in memory).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>

/// Locks (0, 0)–(width, height) of the bitmap; given back on every path. A lock GDI+ refused (a
/// rectangle outside the bitmap, a bitmap locked already) is not `Granted` and has no rows to read.
class OX_GdiplusLock {
  public:
    OX_GdiplusLock(Gdiplus::Bitmap& bitmap, int width, int height, UINT mode) : m_bitmap(bitmap) {
        Gdiplus::Rect rect(0, 0, width, height);
        m_status = bitmap.LockBits(&rect, mode, PixelFormat32bppARGB, &m_data);
    }
    ~OX_GdiplusLock() {
        if (Granted()) m_bitmap.UnlockBits(&m_data);
    }
    OX_GdiplusLock(const OX_GdiplusLock&) = delete;
    OX_GdiplusLock& operator=(const OX_GdiplusLock&) = delete;

    bool Granted() const { return m_status == Gdiplus::Ok; }
    Gdiplus::Status Status() const { return m_status; }
    /// Row y of the locked rectangle; only while `Granted`.
    std::uint8_t* Row(int y) const {
        return static_cast<std::uint8_t*>(m_data.Scan0) + std::ptrdiff_t(m_data.Stride) * y;
    }

  private:
    Gdiplus::Bitmap& m_bitmap;
    Gdiplus::BitmapData m_data{};
    Gdiplus::Status m_status = Gdiplus::GenericError;
};
