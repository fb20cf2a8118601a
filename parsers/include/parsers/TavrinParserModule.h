// The host glue of a data-file import module: its entry point and the callbacks of its function block.
// The module draws nothing and keeps no state but its memory id; its work is to tell the monitor which
// data files the host imported, reopened or saved.
#pragma once

#include "ae/AE_IO.h"
#include "parsers/TavrinParserVariant.h"

namespace tavrin {

/// The general plug-in's entry point for one variant: registers the death hook, the module and the
/// plug-in's name (which gives its memory id). Returns the first error.
PF_Err TavrinParserEntry(SPBasicSuite* basic, AEGP_PluginID pluginId, const TavrinParserVariant& variant);

/// The function block of every variant.
AEIO_FunctionBlock4 MakeParserFunctionBlock();

// Callbacks that do the module's own work (the others answer as the host's defaults).
PF_Err FBIO_InitInSpecFromFile(AEIO_BasicData* basic, const A_UTF16Char* path, AEIO_InSpecH inH);
PF_Err FBIO_DisposeInSpec(AEIO_BasicData* basic, AEIO_InSpecH inH);
PF_Err FBIO_FlattenOptions(AEIO_BasicData* basic, AEIO_InSpecH inH, AEIO_Handle* flatPH);
PF_Err FBIO_InflateOptions(AEIO_BasicData* basic, AEIO_InSpecH inH, AEIO_Handle flatH);

}  // namespace tavrin
