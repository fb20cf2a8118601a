// Writes the fuzzer's first inputs: small valid files of every format the reader knows.

#include <fstream>
#include <string>

#include "AbrFixtureWriter.h"

using namespace abrtest;

namespace {

void Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    TipSpec raw = PatternTip(5, 4), packed = PatternTip(6, 3, 1), wide = PatternTip(2, 2);
    raw.id = TipId(1);
    packed.id = TipId(2);
    packed.name = u"Soft";
    wide.depth = 16;
    wide.samples.resize(8, 9);
    DescriptorWriter d;
    d.List("Brsh", 2);
    BrushObject(d, u"One", 5, raw.id);
    BrushObject(d, u"Two", 6);
    d.Object("szVr", "brVr", 2)
        .Long("bVTy", 2)
        .Enum("Md  ", "BlnM", "Nrml")
        .Bool("flipX", 1)
        .Double("Angl", -4.5);
    d.RawData("data", "xyz");
    DescriptorWriter preset;
    preset.Text("Nm  ", u"P").Object("Brsh", "sampledBrush", 1).Text("sampledData", u"x");
    Save(folder, "v1.abr", OldFormatFile(1, {raw, wide}));
    Save(folder, "v2.abr", OldFormatFile(2, {packed, raw}));
    Save(folder, "v6-1.abr", V6File(1, {raw}, &d.Data()));
    Save(folder, "v6-2.abr", V6File(2, {raw, packed}, &d.Data()));
    Save(folder, "preset.tpl", TplFile({raw, packed}, {preset.Data(), d.Data()}));
    return 0;
}
