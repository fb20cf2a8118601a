/*
 * Renders one item's frame at a set time, world type and downsample through the render suites, and
 * keeps the checked-out frame so its pixels stay readable through hostImage until Release checks
 * it back in. world and receipt are set together only when every step succeeds, and Release uses
 * world to tell whether a frame is held. Suite errors come back as PF_Err, and an int thrown while
 * getting suites is caught and returned.
 */
#include "foundation/ItemBufferGrab.h"

#include "ae/AEGP_SuiteHandler.h"

namespace {

// Disposes the render options on every path out of the grab.
class ScopedRenderOptions {
  public:
    ScopedRenderOptions(const AEGP_RenderOptionsSuite3& suite, AEGP_RenderOptionsH options)
        : m_suite(suite), m_options(options) {}
    ~ScopedRenderOptions() {
        if (m_options != nullptr) m_suite.AEGP_Dispose(m_options);
    }
    ScopedRenderOptions(const ScopedRenderOptions&) = delete;
    ScopedRenderOptions& operator=(const ScopedRenderOptions&) = delete;

  private:
    const AEGP_RenderOptionsSuite3& m_suite;
    AEGP_RenderOptionsH m_options;
};

}  // namespace

PF_Err ItemBufferGrab::GrabItemBuffer() {
    // A frame already held is checked in before its handles are overwritten; otherwise it would
    // stay checked out.
    if (world != nullptr) Release();
    try {
        AEGP_SuiteHandler suites(basicSuite);
        const AEGP_RenderOptionsSuite3& optionsSuite = suites.Get<AEGP_RenderOptionsSuite3>();
        const AEGP_RenderSuite2& render = suites.Get<AEGP_RenderSuite2>();
        const AEGP_WorldSuite3& worlds = suites.Get<AEGP_WorldSuite3>();
        AEGP_RenderOptionsH options = nullptr;
        PF_Err err = optionsSuite.AEGP_NewFromItem(0, item, &options);
        if (err != PF_Err_NONE) return err;
        ScopedRenderOptions scope(optionsSuite, options);
        // Each setter runs only if every earlier step succeeded, so the first error is the one
        // returned; the scope disposes the options on each return below.
        if (!err) err = optionsSuite.AEGP_SetWorldType(options, worldType);
        if (!err)
            err = optionsSuite.AEGP_SetDownsampleFactor(options, A_short(downsampleX), A_short(downsampleY));
        if (!err) err = optionsSuite.AEGP_SetTime(options, time);
        AEGP_FrameReceiptH frame = nullptr;
        if (!err) err = render.AEGP_RenderAndCheckoutFrame(options, nullptr, nullptr, &frame);
        if (err) return err;
        AEGP_WorldH frameWorld = nullptr;
        err = render.AEGP_GetReceiptWorld(frame, &frameWorld);
        if (!err) err = worlds.AEGP_FillOutPFEffectWorld(frameWorld, &hostImage);
        if (err) {
            // A frame whose world cannot be read goes back at once.
            render.AEGP_CheckinFrame(frame);
            return err;
        }
        world = frameWorld;
        receipt = frame;
        return PF_Err_NONE;
    } catch (int err) {
        return err;
    }
}

PF_Err ItemBufferGrab::Release() noexcept {
    // Calling with nothing held returns no error, so repeated calls do no harm.
    if (world == nullptr) return PF_Err_NONE;
    PF_Err err = PF_Err_NONE;
    try {
        AEGP_SuiteHandler suites(basicSuite);
        err = suites.Get<AEGP_RenderSuite2>().AEGP_CheckinFrame(receipt);
    } catch (int e) {
        err = e;
    }
    // The handles are cleared even when check-in fails, so a later call never checks in the same
    // receipt again.
    world = nullptr;
    receipt = nullptr;
    return err;
}
