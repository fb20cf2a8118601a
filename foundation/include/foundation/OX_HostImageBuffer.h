// The library's image in host memory: a wrapper of a world the host hands over, or an owner of a host world
// ("AEGP World Suite" 2) or of plain host memory ("AEGP Memory Suite" 1), with float-only transform
// operations that run their rows on the host's worker threads. One host call uses a buffer at a time.
#pragma once

#include <cstdint>

#include "ae/AEGP_RenderSuites.h"
#include "foundation/OX_Matrix.h"
#include "foundation/OX_Transform2D.h"

class OX_HostImageBuffer {
  public:
    /// Empty: no world, no memory, world type 0.
    OX_HostImageBuffer() = default;
    /// Wraps a host record of the given world type (1, 2, 3); no host access, the pixels are not owned.
    OX_HostImageBuffer(const PF_LayerDef* image, AEGP_WorldType type);
    /// The same, keeping the basic suite for the operations that call the host.
    OX_HostImageBuffer(SPBasicSuite* basic, const PF_LayerDef* image, AEGP_WorldType type);
    /// A new host world (Create), or plain host memory when plainMemory is set (CreateAlloc).
    OX_HostImageBuffer(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type,
                       bool plainMemory = false);
    /// Disposes an owned world, unlocks and frees owned memory; a wrapped image is not touched.
    ~OX_HostImageBuffer();
    OX_HostImageBuffer(const OX_HostImageBuffer&) = delete;
    OX_HostImageBuffer& operator=(const OX_HostImageBuffer&) = delete;

    /// Data, pixel size and row pixels from the stored record and type (other types leave them unset).
    void Setup();
    /// Makes a host world; the buffer stays empty (data null) when the host gives none.
    void Create(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type);
    /// Allocates width x height pixels of plain host memory ("OX Host image buffer", not cleared), locked
    /// for the buffer's life; row bytes = width x pixel size. Stays empty when the host gives none.
    void CreateAlloc(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type);
    /// Sets height x row bytes bytes to zero.
    void CleanBuffer();
    /// The address of pixel (x, y); no bounds check.
    void* GetPixel(A_long x, A_long y) const {
        return static_cast<char*>(m_data) + std::int64_t(m_image.rowbytes) * y +
               std::int64_t(m_pixelSize) * x;
    }

    /// Composites a float source through the forward matrix into the rectangle (null: the whole buffer) on
    /// the host's threads. False, with nothing drawn, when either buffer is not float, the matrix is
    /// singular, the host has no iterate suite or the rectangle is empty.
    bool CompositeTransform2D(const OX_HostImageBuffer& source, const PF_FloatMatrix& matrix,
                              const PF_Rect* rect, float opacity);
    /// Composites the source with its centre at (x, y), scaled and turned by angle degrees.
    bool CompositeTransform2D(const OX_HostImageBuffer& source, float x, float y, float scaleX, float scaleY,
                              float angle, float opacity);
    /// Copies source pixels (nearest) through a matrix mapping this buffer's pixels to the source's; the
    /// copied alpha is opacity x the source alpha. Same checks as above.
    bool RenderTransform3D(const OX_HostImageBuffer& source, const A_Matrix4& matrix, const PF_Rect* rect,
                           float opacity);

    std::uint32_t RowPixels() const { return m_rowPixels; }
    std::int32_t PixelSize() const { return m_pixelSize; }
    void* Data() const { return m_data; }
    const PF_LayerDef& Image() const { return m_image; }
    AEGP_WorldType WorldType() const { return m_worldType; }
    bool OwnsWorld() const { return m_world != nullptr; }
    bool OwnsMemory() const { return m_memory != nullptr; }
    /// A float view of the pixels (empty when the buffer is not float).
    OX_GenericImageBuffer FloatView() const;

  private:
    void Release() noexcept;
    bool RunRows(int rows, const std::function<void(int row)>& line);

    std::uint32_t m_rowPixels = 0;
    std::int32_t m_pixelSize = 0;
    void* m_data = nullptr;
    AEGP_MemHandle m_memory = nullptr;
    SPBasicSuite* m_basic = nullptr;
    PF_LayerDef m_image{};
    AEGP_WorldH m_world = nullptr;
    AEGP_WorldType m_worldType = AEGP_WorldType_NONE;
};

/// Renders a 2D transform job through the host's "AEGP Iterate Suite"; same checks and result as the
/// other forms of OX_RenderTransform2D, false also when the suite is missing or the host stops the pass.
bool OX_RenderTransform2D(Transform2DInfo& job, const SPBasicSuite* basic);
