// Writes the fuzzers' first inputs: for the file target ("file") a data file of each kind as an entity
// writes it (our payload header writer and our encoder), for the payload target ("payload") the payload
// alone; either behind the byte that picks the kind.

#include <fstream>
#include <string>
#include <vector>

#include "DataFileCodec.h"
#include "DataFileReplay.h"
#include "PaintPayload.h"

using namespace tavrin;

namespace {

void Save(const std::string& path, uint8_t pick, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.put(char(pick));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string form = argv[2];
    if (form != "file" && form != "payload") return 2;
    const PaintPayloadInfo headers[] = {
        {kTavrinFramePaint, 1, 64, 48, 3},
        {kTavrinFillPaint, 0, 32, 32, 2},
        {kTavrinGlimmetPaint, 1, 0, 0, 2},
        {kTavrinBrush, 0, 3, 2, 6},
    };
    for (uint8_t pick = 0; pick < std::size(headers); ++pick) {
        const PaintPayloadInfo& header = headers[pick];
        std::vector<uint8_t> payload(size_t(*PaintDataSize(header.kind, header.count)) + 8);
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 37);
        if (!WritePaintPayloadHeader(header, payload)) return 1;
        const std::string path = std::string(argv[1]) + "/kind" + std::to_string(header.kind);
        if (form == "payload") {
            Save(path, pick, payload);
            continue;
        }
        HeapBytes image;
        if (!EncodeDataFile(payload, image)) return 1;
        Save(path, pick, image.Bytes());
    }
    return 0;
}
