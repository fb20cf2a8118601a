/*
 * Wraps a 32-bit host pixel buffer as an image that 2D and 3D transforms can be drawn into. The
 * buffer is one of three kinds: an existing PF_LayerDef whose pixels it does not allocate, a host
 * world made through the world suite, or a locked memory-suite block laid out as tightly packed
 * rows. Setup takes the pixel pointer and derives the bytes per pixel and the row stride in pixels
 * from the world type. Only 32-bit worlds give a FloatView, and the transform methods need one for
 * both source and destination or they return false. Row work is spread through IterateRows, one
 * callback per destination row. Release gives back whichever host object the buffer made.
 */
#include "foundation/OX_HostImageBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ae/AEGP_SuiteHandler.h"
#include "foundation/OX_Transform3DRow.h"
#include "foundation/RowPass.h"

namespace {

// Name the memory suite attaches to the block that CreateAlloc requests.
constexpr char kHostImageBufferName[] = "OX Host image buffer";

// Four channels of 1, 2 or 4 bytes; 0 marks any other world type, which Setup and CreateAlloc
// refuse.
std::int32_t PixelSizeOf(AEGP_WorldType type) {
    return type == AEGP_WorldType_8 ? 4 : type == AEGP_WorldType_16 ? 8 : type == AEGP_WorldType_32 ? 16 : 0;
}

// A null rect stands for the whole image, in PF_Rect order left, top, right, bottom.
PF_Rect WholeOr(const PF_Rect* rect, const PF_LayerDef& image) {
    return rect != nullptr ? *rect : PF_Rect{0, 0, image.width, image.height};
}

}  // namespace

OX_HostImageBuffer::OX_HostImageBuffer(const PF_LayerDef* image, AEGP_WorldType type)
    : OX_HostImageBuffer(nullptr, image, type) {}

OX_HostImageBuffer::OX_HostImageBuffer(SPBasicSuite* basic, const PF_LayerDef* image, AEGP_WorldType type)
    : m_basic(basic), m_image(*image), m_worldType(type) {
    Setup();
}

// On failure either create method returns before Setup, so the buffer takes no pixel pointer from
// m_image.
OX_HostImageBuffer::OX_HostImageBuffer(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type,
                                       bool plainMemory) {
    if (plainMemory) {
        CreateAlloc(basic, width, height, type);
    } else {
        Create(basic, width, height, type);
    }
}

OX_HostImageBuffer::~OX_HostImageBuffer() {
    Release();
}

// The world is disposed; a memory block is unlocked before it is freed because CreateAlloc left it
// locked. Both handles are nulled, so a later call from the destructor touches nothing.
void OX_HostImageBuffer::Release() noexcept {
    try {
        AEGP_SuiteHandler suites(m_basic);
        if (m_world != nullptr) suites.Get<AEGP_WorldSuite2>().AEGP_Dispose(m_world);
        if (m_memory != nullptr) {
            suites.Get<AEGP_MemorySuite1>().AEGP_UnlockMemHandle(m_memory);
            suites.Get<AEGP_MemorySuite1>().AEGP_FreeMemHandle(m_memory);
        }
    } catch (...) {
        // A host that lost its suites keeps the memory; nothing else can be done from a destructor.
    }
    m_world = nullptr;
    m_memory = nullptr;
}

void OX_HostImageBuffer::Setup() {
    m_data = m_image.data;
    const std::int32_t size = PixelSizeOf(m_worldType);
    if (size == 0) return;
    m_pixelSize = size;
    // rowbytes includes any row padding, so this stride can exceed the width; e.g. rowbytes 16 384
    // at 16 bytes a pixel gives 1 024 pixels a row.
    m_rowPixels = std::uint32_t(m_image.rowbytes / size);
}

void OX_HostImageBuffer::Create(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type) {
    m_basic = basic;
    m_worldType = type;
    try {
        AEGP_SuiteHandler suites(basic);
        const AEGP_WorldSuite2& worlds = suites.Get<AEGP_WorldSuite2>();
        AEGP_WorldH world = nullptr;
        // If FillOut fails below, m_world is already stored so Release still disposes it, but
        // Setup is skipped.
        if (worlds.AEGP_New(0, type, width, height, &world) != PF_Err_NONE || world == nullptr) return;
        m_world = world;
        if (worlds.AEGP_FillOutPFEffectWorld(world, &m_image) != PF_Err_NONE) return;
    } catch (int) {
        return;
    }
    Setup();
}

void OX_HostImageBuffer::CreateAlloc(SPBasicSuite* basic, A_long width, A_long height, AEGP_WorldType type) {
    m_basic = basic;
    m_worldType = type;
    const std::int32_t size = PixelSizeOf(type);
    if (size == 0 || width <= 0 || height <= 0) return;
    try {
        AEGP_SuiteHandler suites(basic);
        const AEGP_MemorySuite1& memory = suites.Get<AEGP_MemorySuite1>();
        AEGP_MemHandle handle = nullptr;
        // Each factor is converted before multiplying; e.g. 4096 × 4096 × 16 gives 268 435 456
        // bytes.
        const AEGP_MemSize bytes = AEGP_MemSize(width) * AEGP_MemSize(height) * AEGP_MemSize(size);
        if (memory.AEGP_NewMemHandle(0, kHostImageBufferName, bytes, AEGP_MemFlag_NONE, &handle) !=
                PF_Err_NONE ||
            handle == nullptr)
            return;
        void* address = nullptr;
        // m_memory is not set yet, so a handle that will not lock must be freed here or Release
        // would never see it.
        if (memory.AEGP_LockMemHandle(handle, &address) != PF_Err_NONE) {
            memory.AEGP_FreeMemHandle(handle);
            return;
        }
        m_memory = handle;
        m_image = PF_LayerDef{};
        m_image.data = address;
        // Rows are packed with no padding and pixels are square.
        m_image.width = width, m_image.height = height, m_image.rowbytes = width * size;
        m_image.pix_aspect_ratio = {1, 1};
    } catch (int) {
        return;
    }
    Setup();
}

void OX_HostImageBuffer::CleanBuffer() {
    // Clears height × rowbytes, padding included.
    if (m_data != nullptr) std::memset(m_data, 0, size_t(m_image.height) * size_t(m_image.rowbytes));
}

OX_GenericImageBuffer OX_HostImageBuffer::FloatView() const {
    // Any other depth, or no pixels, yields an empty view whose null Data the transform methods
    // reject.
    if (m_worldType != AEGP_WorldType_32 || m_data == nullptr) return {};
    return {m_data, int(m_rowPixels), m_image.width, m_image.height,
            OX_GenericImageBuffer::kFloatBitsPerPixel};
}

// The callback always reports success, so false comes only from IterateRows itself.
bool OX_HostImageBuffer::RunRows(int rows, const std::function<void(int row)>& line) {
    return IterateRows(m_basic, nullptr, rows, [&](const RowPassCall& call) {
               line(call.index);
               return PF_Err_NONE;
           }) == PF_Err_NONE;
}

bool OX_HostImageBuffer::CompositeTransform2D(const OX_HostImageBuffer& source, const PF_FloatMatrix& matrix,
                                              const PF_Rect* rect, float opacity) {
    const OX_GenericImageBuffer from = source.FloatView();
    OX_GenericImageBuffer to = FloatView();
    const PF_Rect r = WholeOr(rect, m_image);
    // An empty or inverted rectangle fails before any work is set up.
    if (from.Data() == nullptr || to.Data() == nullptr || r.left >= r.right || r.top >= r.bottom)
        return false;
    Transform2DInfo job;
    // The job holds addresses of the local views, which live until OX_RenderTransform2D returns.
    job.source = &from, job.destination = &to;
    job.left = r.left, job.top = r.top, job.right = r.right, job.bottom = r.bottom;
    job.opacity = opacity;
    job.mode = kTransform2DComposite;
    job.matrix = matrix;
    return OX_RenderTransform2D(job, m_basic);
}

bool OX_HostImageBuffer::CompositeTransform2D(const OX_HostImageBuffer& source, float x, float y,
                                              float scaleX, float scaleY, float angle, float opacity) {
    OX_Matrix3x3 m{};
    Transform_matrix3x3(&m, x, y, scaleX, scaleY, angle, source.Image().width, source.Image().height, 1, 1);
    PF_FloatMatrix matrix{};
    OXMatrixToAEMatrix3x3(m, matrix);
    // The pixels the placed source reaches, its filtered rim included, however far it is scaled.
    const OX_GenericImageBuffer from = source.FloatView();
    OX_GenericImageBuffer to = FloatView();
    Transform2DInfo cover;
    cover.source = &from, cover.destination = &to, cover.matrix = matrix;
    // Transform2DCoverRect fills the bounds in cover; when it reports nothing to cover, the
    // composite fails.
    if (!Transform2DCoverRect(cover)) return false;
    const PF_Rect r{cover.left, cover.top, cover.right, cover.bottom};
    return CompositeTransform2D(source, matrix, &r, opacity);
}

bool OX_HostImageBuffer::RenderTransform3D(const OX_HostImageBuffer& source, const A_Matrix4& matrix,
                                           const PF_Rect* rect, float opacity) {
    const OX_GenericImageBuffer from = source.FloatView();
    const OX_GenericImageBuffer to = FloatView();
    const PF_Rect r = WholeOr(rect, m_image);
    if (from.Data() == nullptr || to.Data() == nullptr || r.left >= r.right || r.top >= r.bottom)
        return false;
    // Clips to the destination; e.g. {-10, 5, 2000, 900} on a 1920 × 1080 image becomes {0, 5,
    // 1920, 900}.
    const PF_Rect cut{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, to.Width()),
                      std::min(r.bottom, to.Height())};
    if (cut.left >= cut.right || cut.top >= cut.bottom) return false;
    // Row callbacks count from 0, so cut.top is added back to reach the image row.
    return RunRows(cut.bottom - cut.top, [&](int line) {
        Transform3DRow(from, to, matrix, cut.top + line, cut.left, cut.right, opacity);
    });
}

bool OX_RenderTransform2D(Transform2DInfo& job, const SPBasicSuite* basic) {
    // A job PrepareTransform2D rejects draws nothing; otherwise each row gets its thread index,
    // row index and row count.
    if (!PrepareTransform2D(job)) return false;
    return IterateRows(basic, nullptr, job.bottom - job.top, [&](const RowPassCall& call) {
               return PF_Err(Transform2DLine(&job, call.threadIndex, call.index, call.count));
           }) == PF_Err_NONE;
}
