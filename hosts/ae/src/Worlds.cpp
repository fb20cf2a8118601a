/*
 * Keeps the pixel buffers of the headless host and serves them to plug-ins through the AEGP world
 * suites 3 and 2, the PF world suite and the transform suite, whose C callbacks in WorldFunctions
 * reach the single live Worlds through activeWorlds. Each World owns its pixels in m_worlds under
 * its own address, which also serves as its AEGP_WorldH; callers holding a PF_EffectWorld are
 * matched by its data pointer instead. Lookup, typing and disposal all go through Find, and misuse
 * is recorded in the violations list rather than thrown.
 */
#include "aehost/Worlds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "WorldPixels.h"

namespace aehost {

namespace {
// Set by the constructor and cleared by the destructor; the static suite callbacks carry no
// context and reach the instance only through this.
Worlds* activeWorlds = nullptr;
// Worlds made without clearing get this byte instead of zero, so reads of unwritten pixels differ
// from a cleared world.
constexpr unsigned char kFreshFill = 0xCD;
}  // namespace

// 0 marks an unsupported type; New rejects it.
int PixelBytesOf(AEGP_WorldType type) {
    switch (type) {
        case AEGP_WorldType_8:
            return 4;
        case AEGP_WorldType_16:
            return 8;
        case AEGP_WorldType_32:
            return 16;
        default:
            return 0;
    }
}

AEGP_WorldType WorldTypeOf(PF_PixelFormat format) {
    switch (format) {
        case PF_PixelFormat_ARGB32:
            return AEGP_WorldType_8;
        case PF_PixelFormat_ARGB64:
            return AEGP_WorldType_16;
        case PF_PixelFormat_ARGB128:
            return AEGP_WorldType_32;
        default:
            return AEGP_WorldType_NONE;
    }
}

PF_PixelFormat PixelFormatOf(AEGP_WorldType type) {
    switch (type) {
        case AEGP_WorldType_8:
            return PF_PixelFormat_ARGB32;
        case AEGP_WorldType_16:
            return PF_PixelFormat_ARGB64;
        case AEGP_WorldType_32:
            return PF_PixelFormat_ARGB128;
        default:
            return PF_PixelFormat_INVALID;
    }
}

// def is the record handed to plug-ins; pixels owns the memory def.data points at.
struct Worlds::World {
    AEGP_WorldType type;
    PF_EffectWorld def;
    std::unique_ptr<unsigned char[]> pixels;
};

// The C functions of the suites; a world is known by its handle (the World's address) or its pixels.
struct WorldFunctions {
    // The callbacks may run only while a Worlds exists, since this dereferences activeWorlds.
    static Worlds& W() { return *activeWorlds; }
    // Find accepts either a handle or a data pointer as the key.
    static Worlds::World* Handle(AEGP_WorldH h) { return W().Find(h); }

    static PF_Err New(AEGP_PluginID, AEGP_WorldType type, A_long width, A_long height, AEGP_WorldH* worldPH) {
        if (worldPH == nullptr || PixelBytesOf(type) == 0 || width <= 0 || height <= 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        // When RefusePluginWorld returns true the call fails as out of memory before allocating.
        if (W().RefusePluginWorld()) return PF_Err_OUT_OF_MEMORY;
        *worldPH = reinterpret_cast<AEGP_WorldH>(W().Make(type, width, height, true, true));
        return PF_Err_NONE;
    }
    static PF_Err Dispose(AEGP_WorldH worldH) { return W().Dispose(worldH); }
    static PF_Err GetType(AEGP_WorldH worldH, AEGP_WorldType* typeP) {
        Worlds::World* w = Handle(worldH);
        if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *typeP = w->type;
        return PF_Err_NONE;
    }
    static PF_Err GetSize(AEGP_WorldH worldH, A_long* widthPL, A_long* heightPL) {
        Worlds::World* w = Handle(worldH);
        if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *widthPL = w->def.width, *heightPL = w->def.height;
        return PF_Err_NONE;
    }
    static PF_Err GetRowBytes(AEGP_WorldH worldH, A_u_long* rowBytesPL) {
        Worlds::World* w = Handle(worldH);
        if (w == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *rowBytesPL = A_u_long(w->def.rowbytes);
        return PF_Err_NONE;
    }
    // Each instantiation accepts only worlds of its own type, so asking a 16-bit world for its
    // 8-bit base address fails.
    template <AEGP_WorldType Type, class Pixel>
    static PF_Err BaseAddr(AEGP_WorldH worldH, Pixel** baseP) {
        Worlds::World* w = Handle(worldH);
        if (w == nullptr || w->type != Type) return PF_Err_BAD_CALLBACK_PARAM;
        *baseP = static_cast<Pixel*>(w->def.data);
        return PF_Err_NONE;
    }
    static PF_Err FillOut(AEGP_WorldH worldH, PF_EffectWorld* pfWorldP) {
        Worlds::World* w = Handle(worldH);
        if (w == nullptr || pfWorldP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *pfWorldP = w->def;
        return PF_Err_NONE;
    }

    static PF_Err PFNew(PF_ProgPtr, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                        PF_EffectWorld* worldP) {
        const AEGP_WorldType type = WorldTypeOf(format);
        if (worldP == nullptr || type == AEGP_WorldType_NONE || width <= 0 || height <= 0)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (W().RefusePluginWorld()) return PF_Err_OUT_OF_MEMORY;
        *worldP = W().Make(type, width, height, clear != 0, true)->def;
        return PF_Err_NONE;
    }
    static PF_Err PFDispose(PF_ProgPtr, PF_EffectWorld* worldP) {
        if (worldP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        const PF_Err err = W().Dispose(worldP->data);
        // The caller's record is cleared only after a successful dispose.
        if (err == PF_Err_NONE) *worldP = PF_EffectWorld{};
        return err;
    }
    static PF_Err GetPixelFormat(const PF_EffectWorld* worldP, PF_PixelFormat* formatP) {
        if (worldP == nullptr || formatP == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // TypeOf requires an exact data pointer match, so a handle passed here counts as unknown.
        const AEGP_WorldType type = W().TypeOf(worldP->data);
        if (type == AEGP_WorldType_NONE) {
            W().Violation("PF_GetPixelFormat of a world the host does not know");
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        *formatP = PixelFormatOf(type);
        return PF_Err_NONE;
    }

    // Right and bottom are exclusive; the rectangle must be non-empty and lie inside the world.
    static bool Inside(const PF_Rect& r, const PF_EffectWorld& w) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w.width &&
               r.bottom <= w.height;
    }
    static PixelView View(PF_EffectWorld& w, int depth, const PF_Rect& r) {
        return {static_cast<unsigned char*>(w.data),
                w.rowbytes,
                depth,
                r.left,
                r.top,
                r.right - r.left,
                r.bottom - r.top};
    }
    // The depth both worlds share, or 0 (recorded as misuse) when one is unknown or they differ.
    static int CommonDepth(const PF_EffectWorld* a, const PF_EffectWorld* b, const char* function) {
        // A null world counts as unknown.
        const AEGP_WorldType ta = a ? W().TypeOf(a->data) : AEGP_WorldType_NONE;
        const AEGP_WorldType tb = b ? W().TypeOf(b->data) : AEGP_WorldType_NONE;
        if (ta == AEGP_WorldType_NONE || ta != tb) {
            W().Violation(std::string(function) + " with an unknown world or worlds of two depths");
            return 0;
        }
        // The world type's value is passed on as the PixelView depth.
        return int(ta);
    }
    static PF_Rect Whole(const PF_EffectWorld& w) { return {0, 0, w.width, w.height}; }

    static PF_Err Copy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcR, PF_Rect* dstR) {
        const int depth = CommonDepth(src, dst, "utils->copy");
        if (depth == 0) return PF_Err_BAD_CALLBACK_PARAM;
        // A null rectangle means the whole world.
        const PF_Rect s = srcR ? *srcR : Whole(*src), d = dstR ? *dstR : Whole(*dst);
        if (!Inside(s, *src) || !Inside(d, *dst)) return PF_Err_BAD_CALLBACK_PARAM;
        // The two rectangles may differ in size; CopyScaled picks the nearest source pixel.
        CopyScaled(View(*src, depth, s), View(*dst, depth, d));
        return PF_Err_NONE;
    }

    static PF_Err TransferRect(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* srcRec,
                               const PF_EffectWorld* srcWorld, const PF_CompositeMode* mode,
                               const PF_MaskWorld* mask, A_long destX, A_long destY,
                               PF_EffectWorld* dstWorld) {
        const int depth = CommonDepth(srcWorld, dstWorld, "transfer_rect");
        if (depth == 0 || mode == nullptr || mask != nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        if (mode->xfer != PF_Xfer_IN_FRONT && mode->xfer != PF_Xfer_MULTIPLY_NOT_ALPHA &&
            mode->xfer != PF_Xfer_ALPHA_ADD)
            return PF_Err_BAD_CALLBACK_PARAM;
        PF_Rect s = srcRec ? *srcRec : Whole(*srcWorld);
        // Cut the source rectangle to its world, then to what lands inside the destination.
        PF_Rect d{destX + (std::max(s.left, 0) - s.left), destY + (std::max(s.top, 0) - s.top), 0, 0};
        s = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, srcWorld->width),
             std::min(s.bottom, srcWorld->height)};
        // Source pixels that would land left of or above the destination are dropped; e.g. destX
        // -4 with source 0..10 on a 10-wide destination gives shiftX 4, so source 4..10 lands at
        // 0..6.
        const int shiftX = std::max(0, -d.left), shiftY = std::max(0, -d.top);
        s.left += shiftX, s.top += shiftY, d.left += shiftX, d.top += shiftY;
        s.right = std::min(s.right, s.left + (dstWorld->width - d.left));
        s.bottom = std::min(s.bottom, s.top + (dstWorld->height - d.top));
        // No overlap is a success with nothing drawn.
        if (s.left >= s.right || s.top >= s.bottom) return PF_Err_NONE;
        d.right = d.left + (s.right - s.left), d.bottom = d.top + (s.bottom - s.top);
        // 8-bit worlds take the 8-bit field; 16-bit and float worlds the 16-bit one, on the scale 0..32768.
        const float opacity = depth == AEGP_WorldType_8
                                  ? mode->opacity / 255.0f
                                  : std::min<A_long>(mode->opacitySu, PF_MAX_CHAN16) / float(PF_MAX_CHAN16);
        // PixelView holds a non-const pointer, and TransferPixels only reads the source view.
        TransferPixels(View(*const_cast<PF_EffectWorld*>(srcWorld), depth, s), View(*dstWorld, depth, d),
                       mode->xfer, opacity);
        return PF_Err_NONE;
    }

    // Inverts a row-vector affine matrix (translation in row 2); false when it is singular or projective.
    static bool InvertAffine(const PF_FloatMatrix& m, double out[3][3]) {
        const auto& a = m.mat;
        // A last column other than 0, 0, 1 would be projective, which this inverse does not
        // handle.
        if (a[0][2] != 0 || a[1][2] != 0 || a[2][2] != 1) return false;
        const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        // A non-finite determinant is rejected along with a zero one.
        if (det == 0 || !std::isfinite(det)) return false;
        // Inverts the 2x2 block; the translation row becomes minus t times that inverse, e.g.
        // scale 2 with translation (10, 0) inverts to scale 0.5 with translation (-5, 0).
        out[0][0] = a[1][1] / det, out[0][1] = -a[0][1] / det, out[0][2] = 0;
        out[1][0] = -a[1][0] / det, out[1][1] = a[0][0] / det, out[1][2] = 0;
        out[2][0] = -(a[2][0] * out[0][0] + a[2][1] * out[1][0]);
        out[2][1] = -(a[2][0] * out[0][1] + a[2][1] * out[1][1]);
        out[2][2] = 1;
        return true;
    }

    static PF_Err TransformWorld(PF_ProgPtr, PF_Quality quality, PF_ModeFlags, PF_Field,
                                 const PF_EffectWorld* srcWorld, const PF_CompositeMode* mode,
                                 const PF_MaskWorld* mask, const PF_FloatMatrix* matrices, A_long count,
                                 PF_Boolean src2dst, const PF_Rect* destRect, PF_EffectWorld* dstWorld) {
        const int depth = CommonDepth(srcWorld, dstWorld, "transform_world");
        // Only a single matrix and no mask are handled.
        if (depth == 0 || mode == nullptr || mask != nullptr || matrices == nullptr || count != 1)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (mode->xfer != PF_Xfer_COPY && mode->xfer != PF_Xfer_IN_FRONT) return PF_Err_BAD_CALLBACK_PARAM;
        double toSource[3][3];
        // A source-to-destination matrix is inverted; otherwise the matrix is taken as already
        // mapping destination to source.
        if (src2dst) {
            if (!InvertAffine(matrices[0], toSource)) return PF_Err_BAD_CALLBACK_PARAM;
        } else {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) toSource[r][c] = matrices[0].mat[r][c];
        }
        PF_Rect d = destRect ? *destRect : Whole(*dstWorld);
        // Only the destination is clipped; source points outside the world read as clear.
        d = {std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, dstWorld->width),
             std::min(d.bottom, dstWorld->height)};
        if (d.left >= d.right || d.top >= d.bottom) return PF_Err_NONE;
        const float opacity = depth == AEGP_WorldType_8
                                  ? mode->opacity / 255.0f
                                  : std::min<A_long>(mode->opacitySu, PF_MAX_CHAN16) / float(PF_MAX_CHAN16);
        auto* src = const_cast<PF_EffectWorld*>(srcWorld);
        TransformPixels(View(*src, depth, Whole(*src)), View(*dstWorld, depth, d), toSource,
                        quality == PF_Quality_HI, mode->xfer == PF_Xfer_COPY, opacity);
        return PF_Err_NONE;
    }
};

Worlds::Worlds(SuiteRegistry& registry) {
    // activeWorlds holds one instance, so a second live Worlds is refused.
    if (activeWorlds != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeWorlds = this;
    using F = WorldFunctions;
    m_aegpWorld3 = {F::New,
                    F::Dispose,
                    F::GetType,
                    F::GetSize,
                    F::GetRowBytes,
                    F::BaseAddr<AEGP_WorldType_8, PF_Pixel>,
                    F::BaseAddr<AEGP_WorldType_16, PF_Pixel16>,
                    F::BaseAddr<AEGP_WorldType_32, PF_PixelFloat>,
                    F::FillOut};
    // Suite 2's record takes suite 3's function pointers through its AEGP_WorldSuite3 part.
    static_cast<AEGP_WorldSuite3&>(m_aegpWorld2) = m_aegpWorld3;
    m_pfWorld = {F::PFNew, F::PFDispose, F::GetPixelFormat};
    m_transform = {F::TransferRect, F::TransformWorld};
    registry.Register(&m_aegpWorld3);
    registry.Register(&m_aegpWorld2);
    registry.Register(&m_pfWorld);
    registry.Register(&m_transform);
}

Worlds::~Worlds() {
    // Clearing the global lets another Worlds be made; worlds still held are freed with the map.
    activeWorlds = nullptr;
}

PF_WorldCopyFunc Worlds::CopyFunction() const {
    // Copy is exposed apart from the suites, as the utils copy callback.
    return WorldFunctions::Copy;
}

Worlds::World* Worlds::Make(AEGP_WorldType type, A_long width, A_long height, bool clear, bool) {
    auto world = std::make_unique<World>();
    const int pixelBytes = PixelBytesOf(type);
    // Each row carries m_paddingPixels extra pixels; e.g. width 100 with 4 padding in 8-bit gives
    // 416 row bytes.
    const std::int64_t rowBytes = std::int64_t(width + m_paddingPixels) * pixelBytes;
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(height);
    world->type = type;
    world->pixels.reset(new unsigned char[bytes]);
    // Cleared worlds start at zero, others at kFreshFill.
    std::memset(world->pixels.get(), clear ? 0 : kFreshFill, bytes);
    world->def = PF_EffectWorld{};
    world->def.data = world->pixels.get();
    world->def.rowbytes = A_long(rowBytes);
    world->def.width = width, world->def.height = height;
    world->def.extent_hint = {0, 0, width, height};
    // Only 16-bit worlds are flagged deep.
    world->def.world_flags = PF_WorldFlag_WRITEABLE | (type == AEGP_WorldType_16 ? PF_WorldFlag_DEEP : 0);
    world->def.pix_aspect_ratio = {1, 1};
    World* raw = world.get();
    // The lock covers only the map insert; the world is built before it.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is the World's own address, the same value handed out as the handle.
    m_worlds[raw] = std::move(world);
    return raw;
}

PF_EffectWorld* Worlds::NewHostWorld(AEGP_WorldType type, A_long width, A_long height, bool clear) {
    return &Make(type, width, height, clear, false)->def;
}

AEGP_WorldH Worlds::NewHostWorldHandle(AEGP_WorldType type, A_long width, A_long height, bool clear) {
    return reinterpret_cast<AEGP_WorldH>(Make(type, width, height, clear, false));
}

PF_EffectWorld* Worlds::RecordOf(AEGP_WorldH world) const {
    World* w = Find(world);
    return w == nullptr ? nullptr : &w->def;
}

void Worlds::ReleaseWorld(const PF_EffectWorld* world) {
    if (world != nullptr) Dispose(world->data);
}

Worlds::World* Worlds::Find(const void* key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (key == nullptr) return nullptr;
    // The key is tried first as a handle, then matched against every world's data pointer in a
    // linear scan.
    const auto byHandle = m_worlds.find(key);
    if (byHandle != m_worlds.end()) return byHandle->second.get();
    for (const auto& [handle, world] : m_worlds)
        if (world->def.data == key) return world.get();
    return nullptr;
}

AEGP_WorldType Worlds::TypeOf(const void* data) const {
    const World* w = data == nullptr ? nullptr : Find(data);
    return w != nullptr && w->def.data == data ? w->type : AEGP_WorldType_NONE;
}

PF_Err Worlds::Dispose(const void* key) {
    World* w = Find(key);
    if (w == nullptr) {
        // Unknown keys, including a second dispose of the same world, are recorded and rejected.
        Violation("a world disposed that the host does not hold");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erasing frees the World and its pixels.
    m_worlds.erase(w);
    return PF_Err_NONE;
}

long Worlds::OutstandingWorlds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts worlds not yet disposed, made by the host or by plug-ins.
    return long(m_worlds.size());
}

void Worlds::Violation(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Violations only accumulate; nothing here clears them.
    m_violations.push_back(text);
}

std::vector<std::string> Worlds::Violations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy taken under the lock.
    return m_violations;
}

}  // namespace aehost
