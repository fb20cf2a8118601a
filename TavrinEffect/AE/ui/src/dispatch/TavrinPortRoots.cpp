#include "TavrinToolGalleries.h"
#include "ui/DataContainer.h"
#include "ui/TavrinPorts.h"

// The trees of the ports. A kind whose tree is not built yet (the brush gallery, the folder, update and
// multiprocessing widgets) carries an empty container: its events reach nothing, and it draws nothing.
std::unique_ptr<OXBaseUIElement> MakePortRoot(TavrinPortKind kind, OX_UIGlobalData* globalData) {
    switch (kind) {
        case TavrinPortKind::kFrameToolbox:
            return std::make_unique<FrameToolGallery>(globalData);
        case TavrinPortKind::kGlimmetToolbox:
            return std::make_unique<GlimmetToolGallery>(globalData);
        case TavrinPortKind::kAdvancedGlimmetToolbox:
            return std::make_unique<GlimmetAdvancedToolGallery>(globalData);
        default:
            return std::make_unique<DataContainer>(globalData);
    }
}
