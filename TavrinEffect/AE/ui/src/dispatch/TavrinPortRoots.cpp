#include "ui/DataContainer.h"
#include "ui/TavrinPorts.h"

// The trees of the ports. A kind whose tree is not built yet carries an empty container: its events
// reach nothing, and it draws nothing.
std::unique_ptr<OXBaseUIElement> MakePortRoot(TavrinPortKind kind, OX_UIGlobalData* globalData) {
    switch (kind) {
        default:
            return std::make_unique<DataContainer>(globalData);
    }
}
