/*
 * Checks a rendered pass against what the effect needs in order to read it, and returns one fault
 * per problem, each with text saying what is wrong and how to render the pass instead. PassFaults
 * checks the size for both roles and goes on after a size fault. For a UV pass, CheckUVPass stops
 * at a channel list that lacks R or G; otherwise it notes an 8-bit world and then scans every
 * pixel once. The scan keeps a count and the first pixel for coordinates outside 0 to 1 and for
 * partial alpha, and reports each of these kinds at most once.
 */
#include "ScenarioPassCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>

#include "ScenarioComposite.h"

namespace aehost {

namespace {

// Joined in PassFaults, the size fault reads "it is WxH pixels, its effect's layer WxH" followed
// by the reason.
constexpr char kSizeFaultStart[] = "it is ";
constexpr char kSizeFault[] = " pixels, its effect's layer ";
constexpr char kSizeFaultEnd[] =
    ": the effect reads a pass pixel for pixel in its layer's own pixels, so render the pass at the "
    "layer's size";
constexpr char kNoUVChannelsFault[] = "its file has no R or G channel (it has ";
constexpr char kNoUVChannelsFaultEnd[] =
    "): the effect reads the surface coordinates from R, G and B, so put U in R and V in G";
constexpr char kEightBitsFault[] =
    "it has 8 bits a channel, so its coordinates step by 1/255 and many pixels share one: render the UV "
    "pass as float (OpenEXR) or 16-bit";
constexpr char kPixelsFaultStart[] = "it has ";
constexpr char kOutsideFault[] = " with a coordinate outside 0 to 1 (";
constexpr char kOutsideFaultEnd[] =
    "): the effect reads one tile of coordinates from 0 to 1, so tiled or multi-tile UVs lose their paint; "
    "render the UVs of one tile, 0 to 1";
constexpr char kFilteredFault[] = " with an alpha between 0 and 1 (";
constexpr char kFilteredFaultEnd[] =
    "): the pass is filtered at its edges, where it blends the surface's coordinates with those of what "
    "lies beside it; render it unfiltered, one sample a pixel";
// Indexed by the channel number that ChannelAt takes: 0 is alpha, and 1 to 3 are R, G and B.
constexpr const char* kChannelNames[] = {"alpha", "R", "G", "B"};

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "no channel" : text;
}

// The first pixel found at fault, and how many are.
struct Seen {
    std::size_t count = 0;
    std::size_t pixel = 0;
    int channel = 0;
    double value = 0;
    // Counts every faulty pixel but keeps only the first one's index, channel and value for the
    // message.
    void Add(std::size_t at, int c, double v) {
        if (count++ == 0) pixel = at, channel = c, value = v;
    }
};

// The pixel index is row-major: at width 1920, index 3845 is (5, 2), since 2 × 1920 + 5 = 3845.
// The text gives "1 pixel" or "N pixels", then the fault, the channel's name, its value and its
// place.
std::string Described(const Seen& seen, A_long width, const char* fault, const char* end) {
    std::ostringstream text;
    text << seen.count << (seen.count == 1 ? " pixel" : " pixels") << fault << kChannelNames[seen.channel]
         << " " << seen.value << " at (" << seen.pixel % std::size_t(width) << ", "
         << seen.pixel / std::size_t(width) << ")" << end;
    return text.str();
}

// A pixel that shows a surface (alpha above 0) with a coordinate outside 0 to 1, or one that is partly
// there.
void ScanCoordinates(const HostImage& pass, std::vector<PassFault>& faults) {
    Seen outside, filtered;
    const std::size_t count = std::size_t(pass.width) * std::size_t(pass.height);
    for (std::size_t i = 0; i < count; ++i) {
        const double alpha = ChannelAt(pass, i, 0);
        // Written negated so that a NaN alpha is skipped as well; only pixels that show a surface
        // are checked.
        if (!(alpha > 0)) continue;
        if (alpha < 1) filtered.Add(i, 0, alpha);
        for (int c = 1; c <= 3; ++c) {
            const double v = ChannelAt(pass, i, c);
            // Written negated so that a NaN coordinate counts as outside. The break counts a pixel
            // once, under its first bad channel; B is checked as well as R and G. One pixel can
            // count both as filtered and as outside.
            if (!(v >= 0 && v <= 1)) {
                outside.Add(i, c, v);
                break;
            }
        }
    }
    if (outside.count > 0)
        faults.push_back(
            {PassFaultKind::kOutsideZeroToOne,
             kPixelsFaultStart + Described(outside, pass.width, kOutsideFault, kOutsideFaultEnd)});
    if (filtered.count > 0)
        faults.push_back(
            {PassFaultKind::kFiltered,
             kPixelsFaultStart + Described(filtered, pass.width, kFilteredFault, kFilteredFaultEnd)});
}

void CheckUVPass(const HostImage& pass, std::vector<PassFault>& faults) {
    // An OpenEXR file lists its channels; a missing R or G reads 0 everywhere, which is no surface at all.
    if (!pass.channels.empty() && !(Has(pass.channels, "R") && Has(pass.channels, "G"))) {
        faults.push_back({PassFaultKind::kNoUVChannels,
                          kNoUVChannelsFault + Joined(pass.channels) + kNoUVChannelsFaultEnd});
        return;
    }
    // An 8-bit pass is a fault of its own, but its pixels are still scanned.
    if (pass.type == AEGP_WorldType_8) faults.push_back({PassFaultKind::kEightBits, kEightBitsFault});
    ScanCoordinates(pass, faults);
}

}  // namespace

// The size fault is added for either role, and the UV checks still run after it.
std::vector<PassFault> PassFaults(const HostImage& pass, PassRole role, A_long layerWidth,
                                  A_long layerHeight) {
    std::vector<PassFault> faults;
    if (pass.width != layerWidth || pass.height != layerHeight)
        faults.push_back({PassFaultKind::kSize, kSizeFaultStart + std::to_string(pass.width) + "x" +
                                                    std::to_string(pass.height) + kSizeFault +
                                                    std::to_string(layerWidth) + "x" +
                                                    std::to_string(layerHeight) + kSizeFaultEnd});
    if (role == PassRole::kUV) CheckUVPass(pass, faults);
    return faults;
}

}  // namespace aehost
