#include "foundation/OX_PngFault.h"

#include <algorithm>
#include <array>

namespace {

struct FaultRow {
    unsigned code;
    std::string_view phrase;
};

constexpr std::string_view kNotPng = "is not a PNG image";
constexpr std::string_view kUnsupported = "is a PNG image of a kind that cannot be read";
constexpr std::string_view kTooLarge = "is too large to decode";
// Every code not listed is a fault in the file's chunks or compressed data: a file cut short by a failed
// copy or download ends up here, and so does one with damaged bytes.
constexpr std::string_view kDamaged = "is damaged or cut short";

// The decoder's codes (LodePNG's numbering) that say something other than damaged data.
constexpr std::array<FaultRow, 16> kFaults = {{
    {27, "is not a PNG image (it is shorter than a PNG header)"},
    {28, kNotPng},             // no PNG signature
    {29, kNotPng},             // the first chunk is not the header
    {48, "is empty"},          // no bytes at all
    {78, "cannot be opened"},  // the file could not be opened for reading
    {31, kUnsupported},        // colour type or bit depth
    {32, kUnsupported},        // compression method
    {33, kUnsupported},        // filter method
    {34, kUnsupported},        // interlace method
    {37, kUnsupported},        // bit depth for the colour type
    {56, kUnsupported},        // colour conversion
    {59, kUnsupported},        // colour conversion
    {77, kTooLarge},           // size overflow
    {83, "cannot be decoded: there is not enough memory"},
    {92, kTooLarge},  // too many pixels
    {93, "has no pixels (zero width or height)"},
}};

}  // namespace

std::string_view PngReadFault(unsigned decoderCode) {
    if (decoderCode == 0) return {};
    const auto row = std::find_if(kFaults.begin(), kFaults.end(),
                                  [decoderCode](const FaultRow& r) { return r.code == decoderCode; });
    return row == kFaults.end() ? kDamaged : row->phrase;
}
