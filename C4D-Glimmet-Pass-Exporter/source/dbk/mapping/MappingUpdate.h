// The mapping update: finds the mappable objects, steps through every frame to learn which deform and
// how many objects the dynamic ones make, tags what lacks a tag and hands out colour IDs.
#pragma once

#include "c4d/c4d_plugin.h"
#include "dbk/mapping/ColorRangeData.h"

namespace dbk {

/// Runs the update; false when the user stopped it (Escape held), which changes nothing.
bool UpdateMappingData(BaseDocument* doc, BaseThread* thread);
/// The union of the colour IDs that the document's exporter tags hold.
ColorRangeData GetMergedColorRange(BaseDocument* doc);

}  // namespace dbk
