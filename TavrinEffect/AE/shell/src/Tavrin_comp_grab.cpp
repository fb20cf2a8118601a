#include <algorithm>
#include <cmath>

#include "ParamPositions.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "brush/CloneSource.h"
#include "brush/Tavrin_brush_services.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OX_NumberText.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

namespace {

constexpr A_long kFloatWorld = 3;

// The session block of the calling instance, looked up under the global data's lock, which is not held
// while the consumers call the host.
SequenceDataVars* CallerBlock(PF_InData* in_data) {
    LockedGlobalData global(in_data);
    return global.Get() != nullptr ? FindSessionBlock(in_data, *global.Get()) : nullptr;
}

TavrinRenderData* LiveRenderData(SequenceDataVars& block) {
    TavrinRenderData* renderData = block.renderData;
    return renderData != nullptr && renderData != kDeadRenderData ? renderData : nullptr;
}

bool InsideWorld(const PF_LayerDef& world, int x, int y) {
    return x >= 0 && y >= 0 && x < world.width && y < world.height;
}

// A colour channel as the colour control and the panels take it: a float composition may hold values
// above 1 or NaN, which would otherwise reach the panels' script as "nan" or an out-of-range colour.
float ColourChannel(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// The colour under the grab point becomes the brush colour (black where the composition is empty), and
// the panels are told.
void GrabPixelColor(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world) {
    if (!InsideWorld(world, block.grabPointX, block.grabPointY)) return;
    const auto* row = reinterpret_cast<const PF_PixelFloat*>(static_cast<const char*>(world.data) +
                                                             world.rowbytes * block.grabPointY);
    PF_PixelFloat pixel = row[block.grabPointX];
    if (!(pixel.alpha > 0.0f)) pixel = {0, 0, 0, 0};
    pixel.red = ColourChannel(pixel.red);
    pixel.green = ColourChannel(pixel.green);
    pixel.blue = ColourChannel(pixel.blue);
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    if (effect.effect != nullptr) {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        ParamAccessInfo access{&suites, {in_data->current_time, in_data->time_scale}};
        AEGP_StreamVal2 value{};
        value.color = {1.0, pixel.red, pixel.green, pixel.blue};
        SetParamValue(access, tavrin::kParamColor, effect.effect, value);
    }
    const std::string rgb =
        floatToString(pixel.red) + "," + floatToString(pixel.green) + "," + floatToString(pixel.blue);
    RunScriptOnIdleNow(in_data->pica_basicP,
                       "dbx_active_color_tool_palette_callback([" + rgb +
                           "]);\n\t\t\t\t\t\tdbx_active_color_swatches_palette_callback([" + rgb + "]);");
}

// The whole composition becomes the clone source, picked at the grab point.
void TakeCloneSource(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world) {
    TavrinRenderData* renderData = LiveRenderData(block);
    if (renderData == nullptr) return;
    CaptureCloneBuffer(renderData->cloneSource, GrabbedWorldView(world), {block.grabPointX, block.grabPointY},
                       TextureMemory::Host(in_data->pica_basicP));
}

// Clears the flag and tells whether it was set: a flag is cleared before its consumer runs.
bool TakeFlag(uint8_t& flag) {
    const bool set = flag != 0;
    flag = 0;
    return set;
}

// The grabbed world, given back to the monitor on every path.
class GrabbedWorld {
  public:
    explicit GrabbedWorld(const SPBasicSuite* basic) : m_basic(basic) {
        WithTavrinSuite(m_basic,
                        [&](const AEGP_TavrinSuite1& suite) { suite.GetItemBufferGrabWorld(&m_world); });
    }
    ~GrabbedWorld() {
        WithTavrinSuite(m_basic, [](const AEGP_TavrinSuite1& suite) { suite.ReleaseItemBufferGrabWorld(); });
    }
    GrabbedWorld(const GrabbedWorld&) = delete;
    GrabbedWorld& operator=(const GrabbedWorld&) = delete;
    const PF_LayerDef* Get() const { return m_world; }

  private:
    const SPBasicSuite* m_basic;
    PF_LayerDef* m_world = nullptr;
};

}  // namespace

OX_GenericImageBuffer GrabbedWorldView(const PF_LayerDef& world) {
    if (world.data == nullptr || world.width <= 0 || world.height <= 0 || world.rowbytes <= 0) return {};
    const int rowPixels = int(world.rowbytes / A_long(sizeof(PF_PixelFloat)));
    return OX_GenericImageBuffer(world.data, rowPixels, world.width, world.height,
                                 OX_GenericImageBuffer::kFloatBitsPerPixel);
}

void RunScriptOnIdleNow(const SPBasicSuite* basic, const std::string& script) {
    WithTavrinSuite(basic, [&](const AEGP_TavrinSuite1& suite) {
        suite.RunScriptOnIdle(script.c_str(), nullptr, nullptr, true);
    });
}

std::string floatToString(double value) {
    return OX_NumberText(value);
}

bool RequestCompBufferGrab(PF_InData* in_data) {
    OX_AE_EffectObj effect(in_data->pica_basicP);
    effect.GetCurrent(in_data);
    if (effect.effect == nullptr) return false;
    RequestItemBufferGrabInfo request;
    request.horizontalDownsample = request.verticalDownsample = 1;
    request.worldType = kFloatWorld;
    request.effect.GetFullIdentification(effect.effect, effect.identifier.layer, in_data->pica_basicP);
    request.item = request.effect.comp.compItem;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    A_Time compTime{in_data->current_time, A_u_long(in_data->time_scale)};
    suites.Get<AEGP_PFInterfaceSuite1>().AEGP_ConvertEffectToCompTime(
        in_data->effect_ref, in_data->current_time, A_u_long(in_data->time_scale), &compTime);
    request.renderTime = compTime;
    request.callBack = true;
    request.callBackTime = {in_data->current_time, A_u_long(in_data->time_scale)};
    PF_Err err = PF_Err_BAD_CALLBACK_PARAM;
    WithTavrinSuite(in_data->pica_basicP,
                    [&](const AEGP_TavrinSuite1& suite) { err = suite.RequestItemBufferGrab(request); });
    return err == PF_Err_NONE;
}

// Every pending grab is served from the one world, in a fixed order (capture, eyedropper, clone, new
// texture), then the world goes back to the monitor. Without a world (the render failed) the pending grabs
// are dropped, so no press waits for them.
void SomeoneOrderedCompBuffer(PF_InData* in_data) {
    if (in_data == nullptr) return;
    SequenceDataVars* block = CallerBlock(in_data);
    const GrabbedWorld grabbed(in_data->pica_basicP);
    if (block == nullptr) return;
    const PF_LayerDef* world = grabbed.Get();
    if (TakeFlag(block->pendingPaintGrab) && world != nullptr)
        CopyBufferIntoFramePaintBuffer(in_data, *block, *world);
    if (TakeFlag(block->pendingColorGrab) && world != nullptr) GrabPixelColor(in_data, *block, *world);
    if (TakeFlag(block->pendingCloneGrab) && world != nullptr) TakeCloneSource(in_data, *block, *world);
    if (TakeFlag(block->pendingTextureGrab) && world != nullptr)
        MakeNewTextureFromBuffer(in_data, *block, *world);
}
