#include "brush/Tavrin_brush_services.h"

// A seam for now: no grab can be requested before the brush engine exists, so there is nothing to serve.
void SomeoneOrderedCompBuffer(PF_InData*) {}
