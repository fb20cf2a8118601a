// The entry point of one data-file import plug-in; DAUBRIX_PARSER_KIND (1 frame, 2 fill, 3 glue,
// 4 brush) chooses which of the four this build is.
#include "ae/AE_PiPL.h"
#include "foundation/OX_ErrorTranslation.h"
#include "foundation/OX_Export.h"
#include "parsers/TavrinParserModule.h"

OX_EXPORT const char PiPLKind[] = "AEgp";
static_assert(sizeof PiPLKind == sizeof kPiPLKindGeneral);

OX_EXPORT PF_Err EntryPointFunc(SPBasicSuite* pica_basicP, A_long, A_long, AEGP_PluginID aegp_plugin_id,
                                AEGP_GlobalRefcon*) {
    try {
        return tavrin::TavrinParserEntry(pica_basicP, aegp_plugin_id,
                                         tavrin::ParserVariant(DAUBRIX_PARSER_KIND));
    } catch (...) {
        return ErrorFromCurrentException();
    }
}
