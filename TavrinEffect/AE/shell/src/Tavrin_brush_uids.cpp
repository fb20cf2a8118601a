#include "shell/Tavrin_commands.h"

// Seams for now: they answer from the session block's brush gallery once it exists.
void GetInstanceNumBrushUIDs(PF_InData*, A_long& count) {
    count = 0;
}

void GetInstanceBrushUIDs(PF_InData*, OX_Vector<std::uint64_t>&) {}
