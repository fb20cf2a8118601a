#include <memory>

#include "ui/Tavrin_UI.h"
#include "ui/UIeventData.h"
#ifndef _WIN32
#include "TabletClient.h"
#include "ui/MacPlatformInput.h"
#else
#include "platform/WinPlatformInput.h"
#include "platform/WintabClient.h"
#endif

namespace {

// The pen client over the effect's own connection (the tablet server's on macOS, WinTab's on Windows).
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

// The set-up block owning the platform input and the pen client it points to.
struct OwnedUIGlobalSetup : UIGlobalSetupData {
    std::unique_ptr<UIPlatformInput> input;
    std::unique_ptr<TabletPenInput> tablet;
};

}  // namespace

TavrinOwned<UIGlobalSetupData> MakeUIGlobalSetup() {
    auto setup = MakeTavrinOwned<UIGlobalSetupData, OwnedUIGlobalSetup>();
    auto& owned = static_cast<OwnedUIGlobalSetup&>(*setup);
#ifndef _WIN32
    owned.input = std::make_unique<MacPlatformInput>();
#else
    owned.input = std::make_unique<WinPlatformInput>();
#endif
    owned.tablet = std::make_unique<TabletPenInput>();
    owned.penApi = &owned.tablet->api;
    owned.pen = owned.tablet.get();
    owned.platformInput = owned.input.get();
    return setup;
}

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

// WinTab runs inside the effect: there is no server to find.
bool SetPenServerFolder(UIGlobalSetupData&, std::string_view) {
    return false;
}

// Runs on the host's UI thread, whose message loop then serves the pen's message window.
void OX_GfxGlobalSetup(PF_InData*, UIGlobalSetupData& setup) {
    if (setup.penApi != nullptr) OXLD_TabletInit(*setup.penApi);
}

void OX_GfxGlobalSetdown(PF_InData*, UIGlobalSetupData& setup) noexcept {
    if (setup.penApi != nullptr) OXLD_TabletCleanup(*setup.penApi);
}

#endif
