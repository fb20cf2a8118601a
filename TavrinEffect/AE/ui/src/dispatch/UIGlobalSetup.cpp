#include <memory>

#include "ui/Tavrin_UI.h"
#include "ui/UIeventData.h"
#ifndef _WIN32
#include "TabletClient.h"
#include "ui/MacPlatformInput.h"
#else
#include "platform/WinPlatformInput.h"
#endif

namespace {

#ifndef _WIN32
// The tablet client over the effect's own connection.
class TabletPenInput final : public UIPenInput {
  public:
    void Checkup(int eventKind) override { TabletGeneralCheckup(api, eventKind, false); }
    GraphicPenStateData State() override {
        GraphicPenStateData state;
        GetCurrentTabletState(api, state);
        return state;
    }
    GraphicPenApiData api;
};
#endif

// The set-up block owning the platform input and the pen client it points to.
struct OwnedUIGlobalSetup : UIGlobalSetupData {
    std::unique_ptr<UIPlatformInput> input;
#ifndef _WIN32
    std::unique_ptr<TabletPenInput> tablet;
#endif
};

}  // namespace

TavrinOwned<UIGlobalSetupData> MakeUIGlobalSetup() {
    auto setup = MakeTavrinOwned<UIGlobalSetupData, OwnedUIGlobalSetup>();
    auto& owned = static_cast<OwnedUIGlobalSetup&>(*setup);
#ifndef _WIN32
    owned.input = std::make_unique<MacPlatformInput>();
    owned.tablet = std::make_unique<TabletPenInput>();
    owned.penApi = &owned.tablet->api;
    owned.pen = owned.tablet.get();
#else
    owned.input = std::make_unique<WinPlatformInput>();
#endif
    owned.platformInput = owned.input.get();
    return setup;
}

// On Windows the pen is read through WinTab inside the effect; until that body exists the effect works
// with the mouse alone.
#ifndef _WIN32

bool SetPenServerFolder(UIGlobalSetupData& setup, std::string_view pluginFolder) {
    return setup.penApi != nullptr && SetTabletServerAppPath(*setup.penApi, pluginFolder);
}

void OX_GfxGlobalSetup(PF_InData*, UIGlobalSetupData& setup) {
    if (setup.penApi != nullptr) OXLD_TabletInit(*setup.penApi);
}

// A server that cannot be told any more keeps nothing of ours worth a failed setdown.
void OX_GfxGlobalSetdown(PF_InData*, UIGlobalSetupData& setup) noexcept {
    if (setup.penApi == nullptr) return;
    try {
        OXLD_TabletCleanup(*setup.penApi);
    } catch (...) {
    }
}

#else

bool SetPenServerFolder(UIGlobalSetupData&, std::string_view) {
    return false;
}

void OX_GfxGlobalSetup(PF_InData*, UIGlobalSetupData&) {}

void OX_GfxGlobalSetdown(PF_InData*, UIGlobalSetupData&) noexcept {}

#endif
