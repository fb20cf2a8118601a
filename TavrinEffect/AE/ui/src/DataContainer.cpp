/*
 * Builds a grouping element that is never hit itself but lets hit tests reach its children.
 */
#include "ui/DataContainer.h"

DataContainer::DataContainer(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {
    SetHitTestable(false);
    SetSearchChildren(true);
    Flags() = SerializationFlags{1, 1, 1, 1};
}
