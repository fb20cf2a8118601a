/*
 * Serves the render-options and render suites of a headless host from one active RenderSuites,
 * which the static suite callbacks reach through a file-scope pointer. A plug-in makes an options
 * handle from an item and sets world type, down-sample and time. It then renders and checks out a
 * receipt, reads the receipt's world, and checks the receipt in to release that world. Rendering
 * either converts a footage item's image into the down-sampled world or draws a composition's
 * layers bottom-up, each placed by its projection. Stills are kept per item, image sequences read
 * and cache frames on demand, and options, receipts and the render log share one mutex.
 */
#include "aehost/RenderSuites.h"

#include <cstring>
#include <optional>
#include <stdexcept>

#include "WorldPixels.h"
#include "aehost/CameraProjection.h"

namespace aehost {

namespace {
// Set by the constructor and cleared by the destructor; every static suite callback dereferences
// it, so callbacks may only run while a RenderSuites exists.
RenderSuites* activeRender = nullptr;
// An image sequence whose frame rate was never set plays at the host's default, film's 24.
constexpr double kDefaultSequenceFrameRate = 24.0;
}  // namespace

// The state behind an AEGP_RenderOptionsH: the handle is this object's address, and the object
// lives in m_options until Dispose. The defaults render 8-bit, at full size, at time zero.
struct RenderSuites::Options {
    const Item* item;
    AEGP_WorldType type = AEGP_WorldType_8;
    A_short downsampleX = 1, downsampleY = 1;
    A_Time time{0, 1};
};

// The state behind an AEGP_FrameReceiptH; it holds the world made by RenderAndCheckout until
// Checkin or the destructor releases it.
struct RenderSuites::Receipt {
    AEGP_WorldH world;
};

// Static callbacks placed in the suite tables; each turns its handle back into the owned object by
// looking up its address.
struct RenderSuiteFunctions {
    using Options = RenderSuites::Options;
    using Receipt = RenderSuites::Receipt;
    static RenderSuites& R() { return *activeRender; }

    // Uses the handle itself as the map key, so a handle this host never made, or one already
    // disposed, yields nullptr instead of a dangling object.
    template <class T>
    static T* Find(const std::map<const T*, std::unique_ptr<T>>& map, const void* handle) {
        const auto found = map.find(static_cast<const T*>(handle));
        return found == map.end() ? nullptr : found->second.get();
    }
    // The lock covers only the lookup; the setters then write through the returned pointer without
    // it.
    static Options* OptionsOf(AEGP_RenderOptionsH h) {
        std::lock_guard<std::mutex> lock(R().m_mutex);
        return Find(R().m_options, h);
    }

    // The item handle is taken to be an Item pointer. The handle is written out before the options
    // move into the map, and the address stays the same after the move.
    static PF_Err NewFromItem(AEGP_PluginID, AEGP_ItemH itemH, AEGP_RenderOptionsH* optionsPH) {
        if (itemH == nullptr || optionsPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        auto options = std::make_unique<Options>();
        options->item = reinterpret_cast<const Item*>(itemH);
        std::lock_guard<std::mutex> lock(R().m_mutex);
        *optionsPH = reinterpret_cast<AEGP_RenderOptionsH>(options.get());
        R().m_options[options.get()] = std::move(options);
        return PF_Err_NONE;
    }
    // Erasing by key destroys the Options; disposing the same handle twice fails, because the
    // second erase removes nothing.
    static PF_Err Dispose(AEGP_RenderOptionsH h) {
        std::lock_guard<std::mutex> lock(R().m_mutex);
        return R().m_options.erase(reinterpret_cast<const Options*>(h)) == 1 ? PF_Err_NONE
                                                                             : PF_Err_BAD_CALLBACK_PARAM;
    }
    static PF_Err SetWorldType(AEGP_RenderOptionsH h, AEGP_WorldType type) {
        Options* o = OptionsOf(h);
        // World types for which PixelBytesOf reports 0 bytes are refused.
        if (o == nullptr || PixelBytesOf(type) == 0) return PF_Err_BAD_CALLBACK_PARAM;
        o->type = type;
        return PF_Err_NONE;
    }
    static PF_Err SetDownsampleFactor(AEGP_RenderOptionsH h, A_short x, A_short y) {
        Options* o = OptionsOf(h);
        // Factors below 1 are refused, so the ceiling divisions in RenderAndCheckout never divide
        // by zero.
        if (o == nullptr || x < 1 || y < 1) return PF_Err_BAD_CALLBACK_PARAM;
        o->downsampleX = x, o->downsampleY = y;
        return PF_Err_NONE;
    }
    static PF_Err SetTime(AEGP_RenderOptionsH h, A_Time time) {
        Options* o = OptionsOf(h);
        // A zero scale is refused, since a time with that scale has no value.
        if (o == nullptr || time.scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
        o->time = time;
        return PF_Err_NONE;
    }

    // A read-only view of a whole image whose rows are packed tightly (width times pixel size);
    // const is cast away only to fit PixelView.
    static PixelView ViewOf(const HostImage& image) {
        return {const_cast<unsigned char*>(image.pixels.data()),
                std::int64_t(image.width) * PixelBytesOf(image.type),
                int(image.type),
                0,
                0,
                image.width,
                image.height};
    }
    // A composition renders its layers, the bottom layer first, each placed as the composition shows it
    // (a 2D layer by the 2D part of its transform, a 3D layer through the camera) in front of what lies
    // below: a layer with an effect as the effect renders it, any other as its footage.
    static void RenderComp(const Comp& comp, const Options& o, const PixelView& dst) {
        // The reverse walk draws the last stored layer first, so layers earlier in the list end up
        // on top.
        for (auto layer = comp.layers.rbegin(); layer != comp.layers.rend(); ++layer) {
            // Each layer gets the composition time mapped onto its own timeline, so a sequence
            // shows the frame for the layer's time.
            const A_Time at = CompToLayerTime(**layer, o.time);
            const HostImage* image =
                (*layer)->source != nullptr ? R().ImageOf((*layer)->source, at) : nullptr;
            HostImage rendered;
            // When a layer renderer is set and returns true, its output replaces the footage; when
            // it returns false, the plain footage is placed. A layer with no source or no image is
            // skipped.
            if (image != nullptr && R().m_layerRenderer && R().m_layerRenderer(**layer, at, o.type, rendered))
                image = &rendered;
            if (image == nullptr) continue;
            Place(**layer, ViewOf(*image), dst, o);
        }
    }
    // A layer's pixels land where the composition shows them (a 3D layer through the camera).
    static void Place(const Layer& layer, const PixelView& src, const PixelView& dst, const Options& o) {
        PF_FloatMatrix m;
        // A layer without a usable projection is not drawn.
        if (!LayerToCompProjection(layer, m)) return;
        // An affine matrix takes the simpler path with six coefficients: the two linear rows and
        // the translation row.
        if (IsAffine(m))
            return PlaceInFront(
                src, dst, {m.mat[0][0], m.mat[0][1], m.mat[1][0], m.mat[1][1], m.mat[2][0], m.mat[2][1]},
                o.downsampleX, o.downsampleY);
        Projection2D projection;
        PF_FloatMatrix inverse;
        // Projected placement maps destination pixels back to the source, so it needs the inverse;
        // a singular matrix draws nothing.
        if (!InvertProjection(m, inverse)) return;
        std::memcpy(projection.toSource, inverse.mat, sizeof inverse.mat);
        PlaceInFrontProjected(src, dst, projection, o.downsampleX, o.downsampleY);
    }
    static PF_Err RenderAndCheckout(AEGP_RenderOptionsH h, AEGP_RenderCancelFunc, void*,
                                    AEGP_FrameReceiptH* receiptPH) {
        Options* o = OptionsOf(h);
        // A composition item renders its layers. Any other item must have an image at the options'
        // time, or the call fails.
        const Comp* comp = o != nullptr && o->item != nullptr ? o->item->comp.get() : nullptr;
        const HostImage* image = o == nullptr || comp != nullptr ? nullptr : R().ImageOf(o->item, o->time);
        if ((image == nullptr && comp == nullptr) || receiptPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        const A_long fullWidth = comp != nullptr ? comp->width : image->width;
        const A_long fullHeight = comp != nullptr ? comp->height : image->height;
        // Ceiling division: a 1921-wide item at down-sample 2 gives a 961-wide world, so the last
        // partial column still gets a pixel.
        const A_long w = (fullWidth + o->downsampleX - 1) / o->downsampleX;
        const A_long h2 = (fullHeight + o->downsampleY - 1) / o->downsampleY;
        const AEGP_WorldH world = R().m_worlds.NewHostWorldHandle(o->type, w, h2, true);
        PF_EffectWorld* def = R().m_worlds.RecordOf(world);
        const PixelView dst{static_cast<unsigned char*>(def->data), def->rowbytes, int(o->type), 0, 0, w, h2};
        if (comp != nullptr)
            RenderComp(*comp, *o, dst);
        else
            ConvertDownsampled(ViewOf(*image), dst, o->downsampleX, o->downsampleY);
        // The receipt is registered under the lock, and the item and time are logged for
        // RenderedItems.
        auto receipt = std::make_unique<Receipt>(Receipt{world});
        std::lock_guard<std::mutex> lock(R().m_mutex);
        *receiptPH = reinterpret_cast<AEGP_FrameReceiptH>(receipt.get());
        R().m_receipts[receipt.get()] = std::move(receipt);
        R().m_rendered.emplace_back(o->item, o->time);
        return PF_Err_NONE;
    }
    static PF_Err Checkin(AEGP_FrameReceiptH h) {
        std::unique_ptr<Receipt> receipt;
        {
            std::lock_guard<std::mutex> lock(R().m_mutex);
            const auto found = R().m_receipts.find(reinterpret_cast<const Receipt*>(h));
            if (found == R().m_receipts.end()) return PF_Err_BAD_CALLBACK_PARAM;
            // The receipt is moved out and erased under the lock; its world is released after the
            // lock is dropped.
            receipt = std::move(found->second);
            R().m_receipts.erase(found);
        }
        R().m_worlds.ReleaseWorld(R().m_worlds.RecordOf(receipt->world));
        return PF_Err_NONE;
    }
    static PF_Err GetReceiptWorld(AEGP_FrameReceiptH h, AEGP_WorldH* worldPH) {
        std::lock_guard<std::mutex> lock(R().m_mutex);
        Receipt* r = Find(R().m_receipts, h);
        // The world stays owned by the receipt and is valid only until Checkin.
        if (r == nullptr || worldPH == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *worldPH = r->world;
        return PF_Err_NONE;
    }
};

// Only one instance may exist because callbacks reach it through activeRender; a second
// construction throws before it changes the pointer.
RenderSuites::RenderSuites(SuiteRegistry& registry, Worlds& worlds) : m_worlds(worlds) {
    if (activeRender != nullptr) throw std::logic_error("only one headless host may run at a time");
    activeRender = this;
    using F = RenderSuiteFunctions;
    m_optionsSuite = {F::NewFromItem, F::Dispose, F::SetWorldType, F::SetDownsampleFactor, F::SetTime};
    m_renderSuite = {F::RenderAndCheckout, F::Checkin, F::GetReceiptWorld};
    registry.Register(&m_optionsSuite);
    registry.Register(&m_renderSuite);
}

RenderSuites::~RenderSuites() {
    // Receipts that were never checked in still hold worlds, which are released here before the
    // static pointer is cleared.
    for (auto& [key, receipt] : m_receipts) m_worlds.ReleaseWorld(m_worlds.RecordOf(receipt->world));
    activeRender = nullptr;
}

Item& RenderSuites::ImportFootage(Project& project, const std::string& path) {
    // The item is named after the path's last component. A path with no slash keeps its whole
    // text, because npos + 1 wraps to 0.
    Item& item = project.AddFootage(path.substr(path.find_last_of('/') + 1));
    AttachFile(item, path);
    return item;
}

void RenderSuites::AttachFootage(Item& item, const std::string& path) {
    AttachFile(item, path);
}

// A still image, or an image sequence whose first frame gives the item its size.
void RenderSuites::AttachFile(Item& item, const std::string& path) {
    std::optional<ImageSequence> sequence = ImageSequence::Parse(path);
    // A sequence with no frames gives an empty path and throws. The first frame is read now, so an
    // unreadable file fails at attach time.
    const std::string first =
        sequence ? (sequence->frames.empty() ? "" : sequence->PathOf(sequence->frames[0])) : path;
    if (first.empty()) throw std::runtime_error(path + ": no frame of the image sequence was found");
    ImageReadResult read = ReadImageFile(first);
    if (!read.error.empty()) throw std::runtime_error(first + ": " + read.error);
    // Only sequences get an entry in m_sequences; ImageOf and IsSequence use that entry to tell a
    // sequence from a still.
    if (sequence) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sequences[&item].sequence = std::move(*sequence);
    }
    // The first image, of the still or of the sequence, is stored as the item's footage and sets
    // its size.
    Attach(item, std::move(read.image));
}

void RenderSuites::SetSequenceFrameRate(Item& item, double frameRate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The call is ignored for items that are not sequences and for rates that are not positive.
    if (m_sequences.count(&item) != 0 && frameRate > 0) item.frameRate = frameRate;
}

bool RenderSuites::IsSequence(const Item* item) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sequences.count(item) != 0;
}

const HostImage* RenderSuites::ImageOf(const Item* item, const A_Time& time) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto sequence = m_sequences.find(item);
    if (sequence == m_sequences.end()) {
        const auto found = m_footage.find(item);
        return found == m_footage.end() ? nullptr : &found->second;
    }
    SequenceFootage& footage = sequence->second;
    // FrameAt turns the time into a frame number at the item's rate, or at 24 when the rate is
    // unset.
    const int frame =
        footage.sequence.FrameAt(time, item->frameRate > 0 ? item->frameRate : kDefaultSequenceFrameRate);
    // Frames are read on first request and cached by frame number. A failed read returns nullptr
    // and caches nothing, so the next call tries again.
    auto cached = footage.frames.find(frame);
    if (cached == footage.frames.end()) {
        ImageReadResult read = ReadImageFile(footage.sequence.PathOf(frame));
        if (!read.error.empty()) return nullptr;
        cached = footage.frames.emplace(frame, std::move(read.image)).first;
    }
    return &cached->second;
}

void RenderSuites::Attach(Item& item, HostImage image) {
    // The size is set before the lock is taken; the stored image replaces any earlier one for this
    // item.
    item.width = image.width, item.height = image.height;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_footage[&item] = std::move(image);
}

const HostImage* RenderSuites::ImageOf(const Item* item) const {
    // At time zero a sequence yields the frame FrameAt gives for 0, and a still yields its only
    // image.
    return ImageOf(item, A_Time{0, 1});
}

// Options handles made and not yet disposed.
long RenderSuites::OutstandingOptions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return long(m_options.size());
}

// Receipts checked out and not yet checked in.
long RenderSuites::OutstandingReceipts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return long(m_receipts.size());
}

// Returns a copy, so the caller can read it after the lock is released.
std::vector<std::pair<const Item*, A_Time>> RenderSuites::RenderedItems() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rendered;
}

}  // namespace aehost
