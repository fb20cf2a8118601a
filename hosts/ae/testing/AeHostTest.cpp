/*
 * Helpers for the GoogleTest fixture that drives a headless host. They build plug-in and
 * test-module paths, load the Daubrix effect and apply it to a new layer, and render a composition
 * through the host's own render suites. Every helper goes through m_host, so each project, world
 * and suite it touches belongs to the one host whose Leaks TearDown checks.
 */
#include "AeHostTest.h"

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/HostPlatform.h"

namespace aehost {

namespace {
// Any key other than 0 names an installed effect; the host's installed effects are the loaded ones.
constexpr AEGP_InstalledEffectKey kFirstInstalledKey = 1;
}  // namespace

// The directory macro, a slash, the name and kPluginSuffix are joined, and nothing checks that the
// file exists.
std::string PluginPath(const std::string& name) {
    return std::string(DAUBRIX_PLUGIN_DIR) + "/" + name + kPluginSuffix;
}

std::string TestModulePath(const std::string& name) {
    return std::string(DAUBRIX_TEST_DIR) + "/modules/" + name + kPluginSuffix;
}

void AeHostTest::TearDown() {
    // Each leak the host reports becomes its own non-fatal failure, so all of them are listed, not
    // just the first.
    for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << "host resource not given back: " << leak;
}

EffectModule& AeHostTest::LoadDaubrix() {
    return m_host.LoadEffect(PluginPath(kDaubrixPluginName));
}

EffectInstance& AeHostTest::AddEffectOnNewLayer(int paramCount) {
    Project& project = m_host.GetProject();
    Item& footage = project.AddFootage("footage");
    Comp& comp = project.AddComp("comp");
    Layer& layer = project.AddLayer(comp, &footage);
    // The effect is named by kFirstInstalledKey rather than by a module, so it is whichever effect
    // the host installed first.
    return project.AddEffect(layer, kFirstInstalledKey, paramCount);
}

EffectInstance* AeHostTest::ApplyDaubrixOnNewLayer(EffectModule*& effect, Layer** layerOut) {
    effect = &LoadDaubrix();
    // These are EXPECT checks, not ASSERT checks: a failed setup marks the test failed but still
    // goes on to apply the effect.
    EXPECT_EQ(Call(*effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    EXPECT_EQ(Call(*effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    Project& project = m_host.GetProject();
    Layer& layer = project.AddLayer(project.AddComp("comp"), &project.AddFootage("plate"));
    if (layerOut != nullptr) *layerOut = &layer;
    // The pointer stays null unless ApplyEffect fills it, and that is how a refusing effect
    // reaches the caller as a null return.
    EffectInstance* instance = nullptr;
    EXPECT_EQ(ApplyEffect(m_host, *effect, layer, &instance), PF_Err_NONE);
    return instance;
}

HostImage AeHostTest::RenderComposition(const Comp& comp, const A_Time& time) {
    AEGP_SuiteHandler suites(m_host.Basic());
    const AEGP_RenderOptionsSuite3& options = suites.Get<AEGP_RenderOptionsSuite3>();
    const AEGP_RenderSuite2& render = suites.Get<AEGP_RenderSuite2>();
    HostImage image;
    AEGP_RenderOptionsH optionsH = nullptr;
    AEGP_FrameReceiptH receipt = nullptr;
    AEGP_WorldH world = nullptr;
    // On this failure no options handle exists yet, so the default HostImage is returned with
    // nothing to dispose.
    if (options.AEGP_NewFromItem(0, reinterpret_cast<AEGP_ItemH>(comp.item), &optionsH) != PF_Err_NONE)
        return image;
    // If setting the time or rendering fails, the image stays empty, but the options handle is
    // still disposed below.
    if (options.AEGP_SetTime(optionsH, time) == PF_Err_NONE &&
        render.AEGP_RenderAndCheckoutFrame(optionsH, nullptr, nullptr, &receipt) == PF_Err_NONE) {
        if (render.AEGP_GetReceiptWorld(receipt, &world) == PF_Err_NONE) {
            const PF_EffectWorld& def = *m_host.GetWorlds().RecordOf(world);
            image = {def.width, def.height, AEGP_WorldType_8, {}};
            // Rows are copied one at a time because rowbytes may exceed width*4. For width 5, 20
            // bytes of each row are taken and any padding is skipped.
            for (A_long y = 0; y < def.height; ++y) {
                const auto* row =
                    static_cast<const unsigned char*>(def.data) + std::int64_t(def.rowbytes) * y;
                image.pixels.insert(image.pixels.end(), row, row + std::size_t(def.width) * 4);
            }
        }
        // The frame is checked back in only after a successful checkout, whether or not its world
        // could be read.
        render.AEGP_CheckinFrame(receipt);
    }
    options.AEGP_Dispose(optionsH);
    return image;
}

// Every command goes through the same m_call member, so all calls in a test share one EffectCall.
PF_Err AeHostTest::Call(EffectModule& effect, PF_Cmd cmd, EffectInstance* instance, void* extra) {
    return m_host.Call(effect, cmd, m_call, instance, extra);
}

}  // namespace aehost
