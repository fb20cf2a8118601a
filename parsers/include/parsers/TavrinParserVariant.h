// The four data-file import plug-ins are one source built four times; a variant row says what differs:
// the kind of paint, its file-type code and extension, and the names the host sees.
#pragma once

#include <cstdint>
#include <string_view>

#include "TavrinEntityTypes.h"
#include "ae/AE_IO.h"

namespace tavrin {

struct TavrinParserVariant {
    TavrinEntityTypes kind;
    const char* moduleName;        ///< the module's name in the host's import dialogs
    const char* registrationName;  ///< the name the plug-in registers with, which gives its memory id
    const char* flatOptionsName;   ///< the name of the flat-options handles it makes
};

/// The variant of a kind (1 frame, 2 fill, 3 glue, 4 brush); throws std::out_of_range for others.
const TavrinParserVariant& ParserVariant(int32_t kind);

/// The module information the variant hands the host: an input-only file module for its one kind, read
/// by file-type code and by extension, at most 30000 x 30000.
AEIO_ModuleInfo MakeModuleInfo(const TavrinParserVariant& variant);

inline constexpr A_long kParserModuleFlags =
    AEIO_MFlag_INPUT | AEIO_MFlag_FILE | AEIO_MFlag_NO_TIME | AEIO_MFlag_NO_OPTIONS;
inline constexpr A_long kParserMaxSize = 30000;

}  // namespace tavrin
