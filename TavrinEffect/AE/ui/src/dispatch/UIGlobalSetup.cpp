#include <memory>

#include "ui/Tavrin_UI.h"
#include "ui/UIeventData.h"
#ifndef _WIN32
#include "ui/MacPlatformInput.h"
#endif

namespace {

// The set-up block owning the platform input it points to.
struct OwnedUIGlobalSetup : UIGlobalSetupData {
    std::unique_ptr<UIPlatformInput> input;
};

}  // namespace

TavrinOwned<UIGlobalSetupData> MakeUIGlobalSetup() {
    auto setup = MakeTavrinOwned<UIGlobalSetupData, OwnedUIGlobalSetup>();
    auto& owned = static_cast<OwnedUIGlobalSetup&>(*setup);
#ifndef _WIN32
    owned.input = std::make_unique<MacPlatformInput>();
#endif
    owned.platformInput = owned.input.get();
    return setup;
}
