/*
 * Builds the root element tree for a port of the given kind and hands the root the port's global
 * UI data. The switch is only reached when the port has no root maker of its own.
 */
#include "TavrinToolGalleries.h"
#include "Tavrin_CachePathECW.h"
#include "Tavrin_gallery.h"
#include "ui/DataContainer.h"
#include "ui/TavrinPorts.h"

// The trees of the ports; the composition window's is made by the port itself.
std::unique_ptr<OXBaseUIElement> MakePortRoot(TavrinPortKind kind, OX_UIGlobalData* globalData) {
    switch (kind) {
        case TavrinPortKind::kFrameToolbox:
            return std::make_unique<FrameToolGallery>(globalData);
        case TavrinPortKind::kGlimmetToolbox:
            return std::make_unique<GlimmetToolGallery>(globalData);
        case TavrinPortKind::kAdvancedGlimmetToolbox:
            return std::make_unique<GlimmetAdvancedToolGallery>(globalData);
        case TavrinPortKind::kMPWarning:
            return std::make_unique<MPWarningParam>(globalData);
        case TavrinPortKind::kProductUpdateChecker:
            return std::make_unique<ProductUpdateCheckerParam>(globalData);
        case TavrinPortKind::kCachePath:
            return std::make_unique<CachePathParam>(globalData);
        case TavrinPortKind::kBrushPath:
            return std::make_unique<BrushPathParam>(globalData);
        case TavrinPortKind::kGallery:
            return std::make_unique<BrushGallery>(globalData);
        // Any kind without a case gets an empty DataContainer as its root. This includes a
        // composition port built with an empty brush maker, because CompRootMaker then returns no
        // maker.
        default:
            return std::make_unique<DataContainer>(globalData);
    }
}
