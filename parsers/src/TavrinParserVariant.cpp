/*
 * Describes the four data-file import modules and builds the host's module information record for
 * one of them. ParserVariant finds a variant by kind in a fixed table and throws std::out_of_range
 * for any other kind. MakeModuleInfo combines the variant's names with the four-character file
 * type code and extension of the entity kind that FindEntityKind returns. It declares one file
 * type and one extension, and fixed flags and a fixed size limit.
 */
#include "parsers/TavrinParserVariant.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace tavrin {

namespace {

// The fill module shares the frame module's registration name and spells its handle name its own way;
// both are kept as shipped, since projects and the host's plug-in list carry them.
constexpr std::array<TavrinParserVariant, 4> kVariants = {{
    {kTavrinFramePaint, "Daubrix Frame", "Daubrix Frame IO", "flattened_options"},
    {kTavrinFillPaint, "Daubrix Fill", "Daubrix Frame IO", "flattned_options"},
    {kTavrinGlimmetPaint, "Daubrix Glue", "Daubrix Glue IO", "flattened_options"},
    {kTavrinBrush, "Daubrix Brush", "Daubrix Brush IO", "flattened_options"},
}};

// Matches files by their four-character type code and accepts any creator.
AEIO_FileKind TypeKind(uint32_t fileType) {
    AEIO_FileKind kind{};
    kind.mac.type = static_cast<AEIO_FileType>(fileType);
    kind.mac.creator = AEIO_ANY_CREATOR;
    return kind;
}

AEIO_FileKind ExtensionKind(std::string_view extension) {
    AEIO_FileKind kind{};
    kind.ext.pad = 0;
    // At most the array size minus one characters are copied, so the zero-initialised kind keeps a
    // terminating NUL; a longer extension is cut.
    std::memcpy(kind.ext.extension, extension.data(),
                std::min(extension.size(), sizeof kind.ext.extension - 1));
    return kind;
}

}  // namespace

const TavrinParserVariant& ParserVariant(int32_t kind) {
    for (const TavrinParserVariant& variant : kVariants) {
        if (variant.kind == kind) return variant;
    }
    throw std::out_of_range("no data-file import module for this kind");
}

AEIO_ModuleInfo MakeModuleInfo(const TavrinParserVariant& variant) {
    // The result is dereferenced directly, so the variant's kind must be one that FindEntityKind
    // knows.
    const TavrinEntityKindInfo* kind = FindEntityKind(variant.kind);
    AEIO_ModuleInfo info{};
    info.sig = static_cast<AEIO_ModuleSignature>(kind->fileTypeCode);
    // Copies at most the array size minus one; the value-initialised record supplies the
    // terminating NUL.
    std::strncpy(info.name, variant.moduleName, sizeof info.name - 1);
    info.flags = kParserModuleFlags;
    info.flags2 = 0;
    info.max_width = kParserMaxSize;
    info.max_height = kParserMaxSize;
    info.num_filetypes = 1;
    info.num_extensions = 1;
    info.num_clips = 0;
    info.create_kind = TypeKind(kind->fileTypeCode);
    info.create_ext = ExtensionKind(kind->extension);
    // The read kinds are the type code followed by the extension twice; later slots stay zero from
    // the value-initialised record.
    info.read_kinds[0] = TypeKind(kind->fileTypeCode);
    info.read_kinds[1] = ExtensionKind(kind->extension);
    info.read_kinds[2] = ExtensionKind(kind->extension);
    info.num_aux_extensionsS = 0;
    return info;
}

}  // namespace tavrin
