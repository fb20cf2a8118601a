// Compressing the stream through libdeflate, where ISA-L is not packaged: one-shot buffers, no stream
// state to keep.
#include <libdeflate.h>

#include <memory>

#include "DataFileStream.h"

namespace tavrin {
namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

size_t ZlibStreamBound(size_t payloadSize) {
    // With no compressor the bound is the one of the level that expands most.
    return libdeflate_zlib_compress_bound(nullptr, payloadSize);
}

size_t CompressZlibStream(std::span<const uint8_t> payload, std::span<uint8_t> stream, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return 0;
    return libdeflate_zlib_compress(compressor.get(), payload.data(), payload.size(), stream.data(),
                                    stream.size());
}

const char* ZlibStreamLibrary() {
    return "libdeflate";
}

}  // namespace tavrin
